// The single-instance lock, for real on each system: the flock on Linux, the named mutex
// on Windows (under Wine). A second holder in the same session is refused until the first
// lets go.

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "platform/instance_lock.hpp"
#include "tests/unit/support.hpp"

namespace {

using namespace kelva;

using kelva::platform::InstanceLock;

#ifndef _WIN32
// Sets or unsets an environment variable for one scope and puts the old value back.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedVariable() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};
#endif

TEST(InstanceLock, IsHeldByOneHolderAtATime) {
#ifndef _WIN32
    // A session of the test's own, so a running program does not interfere.
    kelva::testing::TempFolder runtime;
    ScopedVariable session("XDG_RUNTIME_DIR", runtime.path().c_str());
#endif
    {
        auto first = platform::InstanceLock::acquire();
        ASSERT_TRUE(first) << first.error().message;
        EXPECT_FALSE(platform::InstanceLock::acquire());
        first->release();
        auto second = platform::InstanceLock::acquire();
        ASSERT_TRUE(second) << second.error().message;
        EXPECT_FALSE(platform::InstanceLock::acquire());
        // Moving the lock keeps it held.
        platform::InstanceLock moved = std::move(*second);
        EXPECT_FALSE(platform::InstanceLock::acquire());
    }
    // Released when its holder goes.
    EXPECT_TRUE(platform::InstanceLock::acquire());
}

#ifndef _WIN32
TEST(InstanceLock, FallsBackToTheTemporaryFolderWithTheUserIdInTheName) {
    kelva::testing::TempFolder temporary;
    ScopedVariable noSession("XDG_RUNTIME_DIR", nullptr);
    ScopedVariable tmp("TMPDIR", temporary.path().c_str());
    auto lock = platform::InstanceLock::acquire();
    ASSERT_TRUE(lock) << lock.error().message;
    EXPECT_EQ(kelva::testing::folderNames(temporary.path()),
              std::vector<std::string>{"KelvadromeCasual-" + std::to_string(::getuid()) + ".lock"});
    EXPECT_FALSE(platform::InstanceLock::acquire());
}
#endif

}  // namespace
