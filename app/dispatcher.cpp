#include "app/application.hpp"
#include "graphics/catalog.hpp"
#include "player/detection.hpp"
#include "player/links.hpp"

namespace kelva {
namespace {

bool isBackupAction(std::string_view action) {
    return action == "checkpoint" || action == "working" || action == "previous";
}

template <class T>
Result<Reply> asReply(Result<T> value) {
    if (!value) return fail(value.error());
    return Reply(std::move(*value));
}

}  // namespace

Result<Reply> application::call(const request& req) {
    const std::string_view action = req.Action;
    if (action == "load") return asReply(read("state"));
    if (action == "refresh") return Reply(refresh());
    if (isBackupAction(action)) return asReply(backup(action));
    if (isMaintenanceAction(action)) {
        if (auto opened = maintenance(*platform, action); !opened) return fail(opened.error());
        return Reply();
    }
    if (action == "inspect") return asReply(inspect(buildCatalog(detect().Build), req.Text));

    // Everything else needs a readable state, even an action nobody knows: a broken
    // state file must be mended before anything else can happen.
    auto stored = read("state");
    if (!stored) return fail(stored.error());
    if (action == "save") return handleSave(std::move(*stored), req);
    if (action == "launch") return handleLaunch(*stored, req);
    if (action == "capture") return handleCapture(*stored, req);
    if (action == "record") return handleRecord(std::move(*stored), req);
    if (action == "discard") return handleDiscard(std::move(*stored));
    return fail("Unknown operation.");
}

// Only the user's choices come from the page; the measurements stay as stored.
Result<Reply> application::handleSave(State stored, const request& req) {
    // A graphics save is refused when the Player build changed since the page showed it.
    if (req.Text == "graphics") {
        auto build = checkGraphicsBuild(*this, req.State.SettingsBuild);
        if (!build) return fail(build.error());
        stored.SettingsBuild = std::move(*build);
    }
    stored.Active = req.State.Active;
    stored.Profiles = req.State.Profiles;
    stored.Games = req.State.Games;
    if (auto saved = save(stored); !saved) return fail(saved.error());
    return Reply(std::move(stored));
}

}  // namespace kelva
