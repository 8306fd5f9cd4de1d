#include "app/json.hpp"
#include "state/store.hpp"

namespace kelva {
namespace {

Result<State> markWorking(const store& data) {
    auto state = data.read("state");
    if (!state) return state;
    auto encoded = json::encode(*state, json::Layout::compact);
    if (!encoded) return fail(encoded.error());
    if (auto written = atomicWrite(*data.platform, data.path("working"), *encoded); !written) {
        return fail(written.error());
    }
    return state;
}

// Brings back the copy's choices; the measurements of the current state stay, because
// they are newer than any copy and were never part of the user's mistake.
Result<State> restore(const store& data, std::string_view name) {
    auto copy = data.read(name);
    if (!copy) return copy;
    if (auto current = data.read("state")) {
        copy->History = std::move(current->History);
        copy->Pending = std::move(current->Pending);
    }
    if (auto saved = data.save(*copy); !saved) return fail(saved.error());
    return copy;
}

}  // namespace

Result<State> store::backup(std::string_view action) const {
    if (action == "checkpoint") return markWorking(*this);
    if (action == "working" || action == "previous") return restore(*this, action);
    return fail("Unknown backup.");
}

}  // namespace kelva
