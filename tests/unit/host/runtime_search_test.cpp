// Where the WebView2 Runtime is looked for, over a registry and a disk made up for each
// case: ClientState before Clients, the machine before the user, and only a version that
// is installed and a library that exists count.
#include "host/webview2/runtime_search.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace kelva::host::webview2;

// The tests run runtimeLibraries over an in-memory registry and disk and check which library paths
// come back and in which order. Each test fills a FakeRegistry, mostly through the clientState and
// clients helpers, and hands it to the search as its RuntimeRegistry. Registry values and files
// are kept apart, so a registration can name a library that is not on the disk. File paths are
// compared as exact text, so an expected path also checks how the search joins its folder names.
class FakeRegistry final : public RuntimeRegistry {
public:
    FakeRegistry& set(Hive hive, std::wstring_view key, std::wstring name, std::wstring value) {
        values_[{hive, std::wstring(key), std::move(name)}] = std::move(value);
        return *this;
    }
    FakeRegistry& file(std::wstring path) {
        files_.insert(std::move(path));
        return *this;
    }

    // A value never set gives nullopt, while one set to an empty string gives that empty string.
    // The cases "no location" and "empty location" below depend on this difference.
    std::optional<std::wstring> text(Hive hive, std::wstring_view key, std::wstring_view name) const override {
        const auto found = values_.find({hive, std::wstring(key), std::wstring(name)});
        if (found == values_.end()) return std::nullopt;
        return found->second;
    }
    bool isFile(const std::wstring& path) const override { return files_.contains(path); }

private:
    // Keyed by hive, key and name together, so the same name under another key or hive is a
    // separate value. Setting the same three again replaces the value.
    std::map<std::tuple<Hive, std::wstring, std::wstring>, std::wstring> values_;
    std::set<std::wstring> files_;
};

constexpr Hive machine = Hive::localMachine;
constexpr Hive user = Hive::currentUser;

// The folder names of a machine-wide and a per-user runtime, and their libraries.
const std::wstring machineFolder = L"C:\\Program Files (x86)\\Microsoft\\EdgeWebView\\Application\\120.0.2210.91";
const std::wstring userFolder = L"C:\\Users\\p\\AppData\\Local\\Microsoft\\EdgeWebView\\Application\\121.0.2277.83";
// Built from the folder constant above it. Constants of one file are initialised from top to
// bottom, so the folders must stay first.
const std::wstring machineLibrary = machineFolder + L"\\EBWebView\\x64\\EmbeddedBrowserWebView.dll";
const std::wstring userLibrary = userFolder + L"\\EBWebView\\x64\\EmbeddedBrowserWebView.dll";

// A ClientState registration is one value holding the whole folder, version included.
FakeRegistry& clientState(FakeRegistry& registry, Hive hive, const std::wstring& folder) {
    return registry.set(hive, runtimeClientStateKey, L"EBWebView", folder);
}

// A Clients registration is split in two: the folder above the versions, and the version that
// names the folder below it.
FakeRegistry& clients(FakeRegistry& registry, Hive hive, const std::wstring& location, const std::wstring& version) {
    return registry.set(hive, runtimeClientsKey, L"location", location).set(hive, runtimeClientsKey, L"pv", version);
}

TEST(RuntimeSearch, NothingRegisteredFindsNothing) {
    EXPECT_TRUE(runtimeLibraries(FakeRegistry().file(machineLibrary)).empty());
}

TEST(RuntimeSearch, ClientStateComesFirstAndTheMachineBeforeTheUser) {
    FakeRegistry registry;
    registry.file(machineLibrary)
        .file(userLibrary)
        .file(L"D:\\Runtime\\119.0.1\\EBWebView\\x64\\EmbeddedBrowserWebView.dll");
    // Registered in the opposite order to the one expected, so the result cannot simply follow the
    // order of registration.
    clients(registry, machine, L"D:\\Runtime", L"119.0.1");
    clientState(registry, user, userFolder);
    clientState(registry, machine, machineFolder);
    EXPECT_EQ(runtimeLibraries(registry),
              (std::vector<std::wstring>{machineLibrary, userLibrary,
                                         L"D:\\Runtime\\119.0.1\\EBWebView\\x64\\EmbeddedBrowserWebView.dll"}));
}

TEST(RuntimeSearch, ClientsNameTheLibraryByLocationAndVersion) {
    const std::wstring location = L"C:\\Program Files (x86)\\Microsoft\\EdgeWebView\\Application";
    FakeRegistry registry;
    registry.file(machineLibrary).file(userLibrary);
    // This location ends in a backslash and the machine's does not. Both must join with a single
    // separator, or the exact comparison in isFile would miss the library.
    clients(registry, user, L"C:\\Users\\p\\AppData\\Local\\Microsoft\\EdgeWebView\\Application\\", L"121.0.2277.83");
    clients(registry, machine, location, L"120.0.2210.91");
    EXPECT_EQ(runtimeLibraries(registry), (std::vector<std::wstring>{machineLibrary, userLibrary}));
}

TEST(RuntimeSearch, RegistrationsOfNoInstalledLibraryAreSkipped) {
    const std::wstring location = L"C:\\Program Files (x86)\\Microsoft\\EdgeWebView\\Application";
    struct Case {
        const char* name;
        std::function<void(FakeRegistry&)> registered;
    };
    // The cases that use Clients break one part of the pair at a time, so a version without a
    // location, or a location without a version, must yield nothing by itself.
    const Case cases[] = {
        {"removed version", [&](FakeRegistry& r) { clients(r, machine, location, L"0.0.0.0"); }},
        {"empty version", [&](FakeRegistry& r) { clients(r, machine, location, L""); }},
        {"empty location", [&](FakeRegistry& r) { clients(r, machine, L"", L"120.0.2210.91"); }},
        {"no location", [&](FakeRegistry& r) { r.set(machine, runtimeClientsKey, L"pv", L"120.0.2210.91"); }},
        {"no version", [&](FakeRegistry& r) { r.set(machine, runtimeClientsKey, L"location", location); }},
        {"empty folder", [&](FakeRegistry& r) { clientState(r, machine, L""); }},
        {"folder without the library", [&](FakeRegistry& r) { clientState(r, machine, machineFolder + L"-gone"); }},
        {"version without the library", [&](FakeRegistry& r) { clients(r, machine, location, L"99.0.0.1"); }},
        {"value under another name",
         [&](FakeRegistry& r) { r.set(machine, runtimeClientStateKey, L"pv", machineFolder); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeRegistry registry;
        // Both libraries exist in each case, so an empty result comes from the registration and
        // not from an empty disk.
        registry.file(machineLibrary).file(userLibrary);
        c.registered(registry);
        EXPECT_TRUE(runtimeLibraries(registry).empty());
        // The next registration in order is still found.
        clientState(registry, user, userFolder);
        // A bad machine registration must not end the search: the user's ClientState entry is read
        // after it and becomes the single result.
        EXPECT_EQ(runtimeLibraries(registry), std::vector<std::wstring>{userLibrary});
    }
}

TEST(RuntimeSearch, ALibraryNamedTwiceIsTriedOnce) {
    FakeRegistry registry;
    registry.file(machineLibrary);
    // The trailing backslash makes the two registrations differ as text, yet both lead to
    // machineLibrary, which must be listed once.
    clientState(registry, machine, machineFolder + L"\\");
    clients(registry, machine, L"C:\\Program Files (x86)\\Microsoft\\EdgeWebView\\Application", L"120.0.2210.91");
    EXPECT_EQ(runtimeLibraries(registry), std::vector<std::wstring>{machineLibrary});
}

}  // namespace
