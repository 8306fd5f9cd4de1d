#pragma once

#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "app/records.hpp"
#include "app/result.hpp"
#include "launch/tracker.hpp"
#include "state/store.hpp"

namespace kelva {

// What a bridge call hands back to the page; monostate encodes as null.
using Reply = std::variant<std::monostate, State, status, Inspection>;

// What the capture task hands back: the run, measured unless `err` says why not.
struct outcome {
    Run run;
    std::optional<Error> err;
};

// The one object every bridge call works on. Only the window thread touches it; the
// capture task shares nothing with it but the one-slot queue `captureDone`.
struct application : store {
    launchTracker launch;
    std::optional<Run> result;
    std::optional<std::future<outcome>> captureDone;
    TimePoint captureStart;
    std::string failure;

    // Routes a request by its action; actions that need the stored state read it first.
    Result<Reply> call(const request& req);

    // The status snapshot; takes in a finished capture and updates the launch tracker.
    status refresh();

    // Takes the outcome of a finished capture, never waiting for a running one.
    void pollCapture();

private:
    TimePoint now() const;
    Result<Reply> handleSave(State stored, const request& req);
    Result<Reply> handleLaunch(const State& stored, const request& req);
    Result<Reply> handleCapture(const State& stored, const request& req);
    Result<Reply> handleRecord(State stored, const request& req);
    Result<Reply> handleDiscard(State stored);
};

}  // namespace kelva
