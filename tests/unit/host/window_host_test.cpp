// What every window host does the same way, over a backend whose transport is recorded:
// binding adds the glue's script with the backend's own channel, and each message of the
// page runs its call and settles its promise through the backend.
#include "host/window_host.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace kelva;

// The tests drive the shared WindowHost code through a backend that records scripts instead of
// running them in a page. A call to bind ends in addDocumentScript, and a message given to post
// goes through receive to the bound function, whose result comes back as a script in ranScripts.
// The window operations do nothing, as the tests need no window. Setting refuseScripts makes the
// backend fail, to show what bind does with that error.
class RecordingHost final : public host::WindowHost {
public:
    std::vector<std::string> documentScripts;
    std::vector<std::string> ranScripts;
    bool refuseScripts = false;

    void post(std::string_view message) { receive(message); }

    void setMinimumSize(int, int) override {}
    void setDocument(std::string_view) override {}
    void run() override {}
    void destroy() override {}

protected:
    std::string_view postExpression() const override { return "window.channel"; }
    core::Result<void> addDocumentScript(const std::string& script) override {
        // Fails before recording, so documentScripts lists accepted scripts only.
        if (refuseScripts) return core::fail("The page refused the script.");
        documentScripts.push_back(script);
        return {};
    }
    void runScript(const std::string& script) override { ranScripts.push_back(script); }
};

TEST(WindowHost, BindingAddsTheGlueWithTheBackendsChannel) {
    RecordingHost window;
    ASSERT_TRUE(
        window.bind("native", [](std::string_view) -> core::Result<std::string> { return std::string("null"); }));
    ASSERT_EQ(window.documentScripts.size(), 1u);
    EXPECT_EQ(window.documentScripts[0], host::bindingScript("native", "window.channel"));

    // A name already bound and a name that is no identifier are both refused before a script
    // reaches the backend, so the count stays at one.
    EXPECT_FALSE(window.bind("native", [](std::string_view) -> core::Result<std::string> { return std::string(); }));
    EXPECT_FALSE(
        window.bind("not a name", [](std::string_view) -> core::Result<std::string> { return std::string(); }));
    EXPECT_EQ(window.documentScripts.size(), 1u);

    window.refuseScripts = true;
    EXPECT_EQ(window.bind("other", [](std::string_view) -> core::Result<std::string> { return std::string(); })
                  .error()
                  .message,
              "The page refused the script.");
}

TEST(WindowHost, EachCallRunsToCompletionAndSettlesItsOwnPromise) {
    RecordingHost window;
    std::vector<std::string> seen;
    ASSERT_TRUE(window.bind("native", [&seen](std::string_view arguments) -> core::Result<std::string> {
        // Copied into a string, because the view is not known to stay valid after the call.
        seen.emplace_back(arguments);
        if (arguments.find("bad") != std::string_view::npos) return core::fail("Invalid document.");
        return std::string("{\"Name\":\"caf\xC3\xA9\"}");
    }));

    // The literal is split because a raw string would keep \xC3\xA9 as eight plain characters
    // instead of the two UTF-8 bytes of é.
    window.post(R"({"id":1,"name":"native","args":["tok",{"Text":"caf)"
                "\xC3\xA9"
                R"("}]})");
    window.post(R"({"id":2,"name":"native","args":["bad",{}]})");
    // An unbound name still carries an id, so its promise is settled with an error and no function
    // runs.
    window.post(R"({"id":3,"name":"other","args":[]})");
    // A message that is not a call has no promise to settle, and runs nothing.
    for (const std::string_view message : {"", "\"native\"", R"({"id":4,"name":"native"})"}) window.post(message);

    // The function receives the args array as JSON text, brackets included, with the non-ASCII
    // bytes unchanged.
    EXPECT_EQ(seen, (std::vector<std::string>{"[\"tok\",{\"Text\":\"caf\xC3\xA9\"}]", "[\"bad\",{}]"}));
    EXPECT_EQ(
        window.ranScripts,
        (std::vector<std::string>{host::settleScript(1, std::string("{\"Name\":\"caf\xC3\xA9\"}")),
                                  host::settleScript(2, core::fail("Invalid document.")),
                                  host::settleScript(3, core::fail("The page called a function that is not bound."))}));
}

}  // namespace
