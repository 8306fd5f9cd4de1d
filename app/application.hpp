#pragma once

#include <variant>

#include "capture/capture.hpp"
#include "core/records.hpp"
#include "core/result.hpp"
#include "launch/tracker.hpp"
#include "platform/platform.hpp"
#include "state/store.hpp"

namespace kelva::app {

// What a bridge call hands back to the page; monostate encodes as null.
using Reply = std::variant<std::monostate, core::State, core::Status, core::Inspection>;

// The one object every bridge call works on. Only the window thread touches it; the
// capture task shares nothing with it but the capture's one-slot queue.
struct Application {
    Application(platform::Platform& platform, core::Path dataFolder) : store{&platform, std::move(dataFolder)} {}

    state::Store store;
    launch::LaunchTracker launch;
    capture::Capture capture;

    // Routes a request by its action; actions that need the stored state read it first.
    core::Result<Reply> call(const core::Request& request);

    // The status snapshot; takes in a finished capture and updates the launch tracker.
    core::Status refresh();
};

}  // namespace kelva::app
