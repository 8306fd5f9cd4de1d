// The actions of the page, in one table. An action that needs the stored state gets it
// read afresh; so does an action nobody knows, because a broken state file must be mended
// before anything else can happen.

#include <algorithm>
#include <array>

#include "app/application.hpp"
#include "core/file_names.hpp"
#include "graphics/catalog.hpp"
#include "launch/launch.hpp"
#include "player/detection.hpp"
#include "player/links.hpp"

namespace kelva::app {
namespace {

using Handler = core::Result<Reply> (*)(Application& app, const core::Request& request, core::State stored);

struct Action {
    std::string_view name;
    bool needsState;
    Handler handler;
};

template <class T>
core::Result<Reply> asReply(core::Result<T> value) {
    if (!value) return core::fail(value.error());
    return Reply(std::move(*value));
}

core::Result<Reply> asReply(core::Result<void> done) {
    if (!done) return core::fail(done.error());
    return Reply();
}

core::Result<Reply> load(Application& app, const core::Request&, core::State) {
    return asReply(app.store.read(core::stateName));
}

core::Result<Reply> refresh(Application& app, const core::Request&, core::State) { return Reply(app.refresh()); }

core::Result<Reply> backup(Application& app, const core::Request& request, core::State) {
    return asReply(app.store.backup(request.Action));
}

core::Result<Reply> maintenance(Application& app, const core::Request& request, core::State) {
    return asReply(player::maintenance(*app.store.platform, request.Action));
}

// Only the build decides the catalog, so neither the processes nor the settings file are
// looked at.
core::Result<Reply> inspect(Application& app, const core::Request& request, core::State) {
    return asReply(graphics::inspect(graphics::buildCatalog(player::installedBuild(app.store)), request.Text));
}

// Only the user's choices come from the page; the measurements stay as stored. A graphics
// save is refused when the Player build changed since the page showed it.
core::Result<Reply> save(Application& app, const core::Request& request, core::State stored) {
    if (request.Text == "graphics") {
        auto build = player::checkGraphicsBuild(app.store, request.State.SettingsBuild);
        if (!build) return core::fail(build.error());
        stored.SettingsBuild = std::move(*build);
    }
    stored.Active = request.State.Active;
    stored.Profiles = request.State.Profiles;
    stored.Games = request.State.Games;
    if (auto saved = app.store.save(stored); !saved) return core::fail(saved.error());
    return Reply(std::move(stored));
}

core::Result<Reply> launch(Application& app, const core::Request& request, core::State stored) {
    return asReply(launch::start(app.store, app.launch, stored, request, app.capture.running()));
}

core::Result<Reply> capture(Application& app, const core::Request& request, core::State stored) {
    return asReply(app.capture.start(app.store, app.launch, stored, request.Scenario));
}

core::Result<Reply> record(Application& app, const core::Request& request, core::State stored) {
    return asReply(app.capture.record(app.store, std::move(stored), request.Ping, request.Changed));
}

core::Result<Reply> discard(Application& app, const core::Request&, core::State stored) {
    return asReply(app.capture.discard(app.store, std::move(stored)));
}

core::Result<Reply> unknown(Application&, const core::Request&, core::State) {
    return core::fail("Unknown operation.");
}

// Action names are compared byte for byte, letter case included.
// clang-format off
constexpr std::array actions{
    Action{"load", false, load},
    Action{"refresh", false, refresh},
    Action{"checkpoint", false, backup},
    Action{"working", false, backup},
    Action{"previous", false, backup},
    Action{"fresh", false, backup},
    Action{"install", false, maintenance},
    Action{"update", false, maintenance},
    Action{"repair", false, maintenance},
    Action{"presentmon", false, maintenance},
    Action{"inspect", false, inspect},
    Action{"save", true, save},
    Action{"launch", true, launch},
    Action{"capture", true, capture},
    Action{"record", true, record},
    Action{"discard", true, discard},
};
// clang-format on

constexpr Action unknownAction{"", true, unknown};

const Action& actionNamed(std::string_view name) {
    const auto found = std::ranges::find(actions, name, &Action::name);
    return found == actions.end() ? unknownAction : *found;
}

}  // namespace

core::Result<Reply> Application::call(const core::Request& request) {
    const Action& action = actionNamed(request.Action);
    if (!action.needsState) return action.handler(*this, request, {});
    auto stored = store.read(core::stateName);
    if (!stored) return core::fail(stored.error());
    return action.handler(*this, request, std::move(*stored));
}

}  // namespace kelva::app
