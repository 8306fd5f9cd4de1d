#pragma once

// The installed Evergreen WebView2 Runtime, reached without the SDK's loader: its
// registration under EdgeUpdate gives its folder, and the runtime's own library creates
// the environment.

#include "core/result.hpp"
#include "host/webview2/webview2_api.hpp"

namespace kelva::host::webview2 {

// The entry point of the runtime's EmbeddedBrowserWebView.dll that the SDK's loader calls.
// Microsoft documents the loader's CreateCoreWebView2EnvironmentWithOptions, not this
// function: its parameters are the loader's own, seen from its behaviour. The first asks
// the runtime to join a browser process already running on the same user-data folder;
// the second tells an installed runtime (0) from a fixed-version copy.
using CreateEnvironment = HRESULT(STDAPICALLTYPE*)(int joinRunningBrowser, int runtimeKind, PCWSTR userDataFolder,
                                                   IUnknown* environmentOptions,
                                                   ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);

inline constexpr int installedRuntime = 0;

// Loads the first runtime library that the registrations name (host/webview2/
// runtime_search.hpp) and that loads with its entry point, and returns that entry point.
// The library stays loaded for the life of the process.
core::Result<CreateEnvironment> loadInstalledRuntime();

// Tells the user, in one message box, that the program needs the runtime, and asks whether
// to open its download page; on Yes the shell opens it.
void offerRuntimeDownload();

}  // namespace kelva::host::webview2
