#include "core/file_names.hpp"
#include "core/json.hpp"
#include "state/store.hpp"

namespace kelva::state {
namespace {

core::Result<core::State> markWorking(const Store& data) {
    auto state = data.read(core::stateName);
    if (!state) return state;
    auto encoded = core::json::encode(*state, core::json::Layout::compact);
    if (!encoded) return core::fail(encoded.error());
    if (auto written = atomicWrite(*data.platform, data.path(core::workingName), *encoded); !written) {
        return core::fail(written.error());
    }
    return state;
}

// Brings back the copy's choices; the measurements of the current state stay, because
// they are newer than any copy and were never part of the user's mistake.
core::Result<core::State> restore(const Store& data, std::string_view name) {
    auto copy = data.read(name);
    if (!copy) return copy;
    if (auto current = data.read(core::stateName)) {
        copy->History = std::move(current->History);
        copy->Pending = std::move(current->Pending);
    }
    if (auto saved = data.save(*copy); !saved) return core::fail(saved.error());
    return copy;
}

// The way out of a state file that cannot be read when no copy can be restored either:
// the default state. The save keeps whatever it replaces, so nothing is lost.
core::Result<core::State> startFresh(const Store& data) {
    core::State fresh = defaultState();
    if (auto saved = data.save(fresh); !saved) return core::fail(saved.error());
    return fresh;
}

}  // namespace

core::Result<core::State> Store::backup(std::string_view action) const {
    if (action == "checkpoint") return markWorking(*this);
    if (action == "working" || action == "previous") return restore(*this, action);
    if (action == "fresh") return startFresh(*this);
    return core::fail("Unknown backup.");
}

}  // namespace kelva::state
