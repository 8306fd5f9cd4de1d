// Which navigations the WebView2 host lets go on: its own document's and that one's
// redirects, and nothing the page starts before or after.
#include "host/webview2/navigation_gate.hpp"

#include <gtest/gtest.h>

namespace {

using kelva::host::webview2::NavigationGate;

TEST(NavigationGate, OnlyTheHostsOwnDocumentAndItsRedirectsGoOn) {
    NavigationGate gate;
    EXPECT_FALSE(gate.allows(1, false));  // nothing was loaded yet
    gate.expectDocument();
    EXPECT_FALSE(gate.allows(1, true));  // a redirect of a navigation that is not the host's
    EXPECT_TRUE(gate.allows(2, false));
    EXPECT_TRUE(gate.allows(2, true));
    EXPECT_TRUE(gate.allows(2, true));
    // Afterwards: a link, a reload, a location set by script, and their redirects.
    EXPECT_FALSE(gate.allows(3, false));
    EXPECT_FALSE(gate.allows(3, true));
    EXPECT_FALSE(gate.allows(2, false));
}

TEST(NavigationGate, EachDocumentTheHostLoadsIsLetThroughOnce) {
    NavigationGate gate;
    gate.expectDocument();
    EXPECT_TRUE(gate.allows(7, false));
    gate.expectDocument();
    EXPECT_TRUE(gate.allows(8, false));
    EXPECT_FALSE(gate.allows(7, true));
    EXPECT_TRUE(gate.allows(8, true));
    EXPECT_FALSE(gate.allows(9, false));
}

}  // namespace
