#pragma once

// The part of the WebView2 COM interface that this host calls, declared here because the
// SDK is not used. Each interface lists its methods in binary slot order after IUnknown's
// three; a method the host never calls keeps its slot as a placeholder named after it, so
// the order can be checked against the reference one line at a time. Only the handler
// interfaces are implemented here, and the runtime may ask them for their IIDs.

#include <windows.h>
#include <unknwn.h>

#include <cstdint>

namespace kelva::host::webview2 {

struct EventToken {
    std::int64_t value;
};

enum MoveFocusReason : int { moveFocusProgrammatic = 0 };

// COREWEBVIEW2_COLOR: opaque when `alpha` is 255.
struct Color {
    BYTE alpha;
    BYTE red;
    BYTE green;
    BYTE blue;
};

struct ICoreWebView2;
struct ICoreWebView2Controller;
struct ICoreWebView2Environment;
struct ICoreWebView2NavigationStartingEventArgs;
struct ICoreWebView2NewWindowRequestedEventArgs;
struct ICoreWebView2WebMessageReceivedEventArgs;

struct ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler : IUnknown {
    static constexpr GUID iid = {0x4e8a3389, 0xc9d8, 0x4bd2, {0xb6, 0xb5, 0x12, 0x4f, 0xee, 0x6c, 0xc1, 0x4d}};
    virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT errorCode, ICoreWebView2Environment* environment) = 0;
};

struct ICoreWebView2CreateCoreWebView2ControllerCompletedHandler : IUnknown {
    static constexpr GUID iid = {0x6c4819f3, 0xc9b7, 0x4260, {0x81, 0x27, 0xc9, 0xf5, 0xbd, 0xe7, 0xf6, 0x8c}};
    virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT errorCode, ICoreWebView2Controller* controller) = 0;
};

struct ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler : IUnknown {
    static constexpr GUID iid = {0xb99369f3, 0x9b11, 0x47b5, {0xbc, 0x6f, 0x8e, 0x78, 0x95, 0xfc, 0xea, 0x17}};
    virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT errorCode, LPCWSTR id) = 0;
};

struct ICoreWebView2ExecuteScriptCompletedHandler : IUnknown {
    static constexpr GUID iid = {0x49511172, 0xcc67, 0x4bca, {0x99, 0x23, 0x13, 0x71, 0x12, 0xf4, 0xc4, 0xcc}};
    virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT errorCode, LPCWSTR resultObjectAsJson) = 0;
};

struct ICoreWebView2WebMessageReceivedEventHandler : IUnknown {
    static constexpr GUID iid = {0x57213f19, 0x00e6, 0x49fa, {0x8e, 0x07, 0x89, 0x8e, 0xa0, 0x1e, 0xcb, 0xd2}};
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, ICoreWebView2WebMessageReceivedEventArgs* args) = 0;
};

struct ICoreWebView2NavigationStartingEventHandler : IUnknown {
    static constexpr GUID iid = {0x9adbe429, 0xf36d, 0x432b, {0x9d, 0xdc, 0xf8, 0x88, 0x1f, 0xbd, 0x76, 0xe3}};
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, ICoreWebView2NavigationStartingEventArgs* args) = 0;
};

struct ICoreWebView2NewWindowRequestedEventHandler : IUnknown {
    static constexpr GUID iid = {0xd4c185fe, 0xc81c, 0x4989, {0x97, 0xaf, 0x2d, 0x3f, 0xa7, 0xab, 0x56, 0x51}};
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, ICoreWebView2NewWindowRequestedEventArgs* args) = 0;
};

struct ICoreWebView2NavigationStartingEventArgs : IUnknown {
    virtual void unused_get_Uri() = 0;
    virtual void unused_get_IsUserInitiated() = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* redirected) = 0;  // slot 5
    virtual void unused_get_RequestHeaders() = 0;
    virtual void unused_get_Cancel() = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) = 0;                 // slot 8
    virtual HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* navigationId) = 0;  // slot 9
};

struct ICoreWebView2NewWindowRequestedEventArgs : IUnknown {
    virtual void unused_get_Uri() = 0;
    virtual void unused_put_NewWindow() = 0;
    virtual void unused_get_NewWindow() = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) = 0;  // slot 6
};

struct ICoreWebView2WebMessageReceivedEventArgs : IUnknown {
    virtual void unused_get_Source() = 0;
    virtual void unused_get_WebMessageAsJson() = 0;
    virtual HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* message) = 0;  // slot 5
};

struct ICoreWebView2Environment : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(  // slot 3
        HWND parentWindow, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) = 0;
};

struct ICoreWebView2Settings : IUnknown {
    virtual void unused_get_IsScriptEnabled() = 0;
    virtual void unused_put_IsScriptEnabled() = 0;
    virtual void unused_get_IsWebMessageEnabled() = 0;
    virtual void unused_put_IsWebMessageEnabled() = 0;
    virtual void unused_get_AreDefaultScriptDialogsEnabled() = 0;
    virtual void unused_put_AreDefaultScriptDialogsEnabled() = 0;
    virtual void unused_get_IsStatusBarEnabled() = 0;
    virtual void unused_put_IsStatusBarEnabled() = 0;
    virtual void unused_get_AreDevToolsEnabled() = 0;
    virtual HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL enabled) = 0;  // slot 12
    virtual void unused_get_AreDefaultContextMenusEnabled() = 0;
    virtual HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL enabled) = 0;  // slot 14
};

struct ICoreWebView2Controller : IUnknown {
    virtual void unused_get_IsVisible() = 0;
    virtual HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) = 0;  // slot 4
    virtual void unused_get_Bounds() = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) = 0;  // slot 6
    virtual void unused_get_ZoomFactor() = 0;
    virtual void unused_put_ZoomFactor() = 0;
    virtual void unused_add_ZoomFactorChanged() = 0;
    virtual void unused_remove_ZoomFactorChanged() = 0;
    virtual void unused_SetBoundsAndZoomFactor() = 0;
    virtual HRESULT STDMETHODCALLTYPE MoveFocus(MoveFocusReason reason) = 0;  // slot 12
    virtual void unused_add_MoveFocusRequested() = 0;
    virtual void unused_remove_MoveFocusRequested() = 0;
    virtual void unused_add_GotFocus() = 0;
    virtual void unused_remove_GotFocus() = 0;
    virtual void unused_add_LostFocus() = 0;
    virtual void unused_remove_LostFocus() = 0;
    virtual void unused_add_AcceleratorKeyPressed() = 0;
    virtual void unused_remove_AcceleratorKeyPressed() = 0;
    virtual void unused_get_ParentWindow() = 0;
    virtual void unused_put_ParentWindow() = 0;
    virtual HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() = 0;     // slot 23
    virtual HRESULT STDMETHODCALLTYPE Close() = 0;                                 // slot 24
    virtual HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** view) = 0;  // slot 25
};

// Asked of a controller with QueryInterface; runtimes since 1.0.774 have it.
struct ICoreWebView2Controller2 : ICoreWebView2Controller {
    static constexpr GUID iid = {0xc979903e, 0xd4ca, 0x4228, {0x92, 0xeb, 0x47, 0xee, 0x3f, 0xa9, 0x6e, 0xab}};
    virtual void unused_get_DefaultBackgroundColor() = 0;
    virtual HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(Color color) = 0;  // slot 27
};

struct ICoreWebView2 : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) = 0;  // slot 3
    virtual void unused_get_Source() = 0;
    virtual void unused_Navigate() = 0;
    virtual HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR htmlContent) = 0;  // slot 6
    virtual HRESULT STDMETHODCALLTYPE add_NavigationStarting(                     // slot 7
        ICoreWebView2NavigationStartingEventHandler* handler, EventToken* token) = 0;
    virtual void unused_remove_NavigationStarting() = 0;
    virtual void unused_add_ContentLoading() = 0;
    virtual void unused_remove_ContentLoading() = 0;
    virtual void unused_add_SourceChanged() = 0;
    virtual void unused_remove_SourceChanged() = 0;
    virtual void unused_add_HistoryChanged() = 0;
    virtual void unused_remove_HistoryChanged() = 0;
    virtual void unused_add_NavigationCompleted() = 0;
    virtual void unused_remove_NavigationCompleted() = 0;
    virtual void unused_add_FrameNavigationStarting() = 0;
    virtual void unused_remove_FrameNavigationStarting() = 0;
    virtual void unused_add_FrameNavigationCompleted() = 0;
    virtual void unused_remove_FrameNavigationCompleted() = 0;
    virtual void unused_add_ScriptDialogOpening() = 0;
    virtual void unused_remove_ScriptDialogOpening() = 0;
    virtual void unused_add_PermissionRequested() = 0;
    virtual void unused_remove_PermissionRequested() = 0;
    virtual void unused_add_ProcessFailed() = 0;
    virtual void unused_remove_ProcessFailed() = 0;
    virtual HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(  // slot 27
        LPCWSTR javaScript, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) = 0;
    virtual void unused_RemoveScriptToExecuteOnDocumentCreated() = 0;
    virtual HRESULT STDMETHODCALLTYPE ExecuteScript(  // slot 29
        LPCWSTR javaScript, ICoreWebView2ExecuteScriptCompletedHandler* handler) = 0;
    virtual void unused_CapturePreview() = 0;
    virtual void unused_Reload() = 0;
    virtual void unused_PostWebMessageAsJson() = 0;
    virtual void unused_PostWebMessageAsString() = 0;
    virtual HRESULT STDMETHODCALLTYPE add_WebMessageReceived(  // slot 34
        ICoreWebView2WebMessageReceivedEventHandler* handler, EventToken* token) = 0;
    virtual void unused_remove_WebMessageReceived() = 0;
    virtual void unused_CallDevToolsProtocolMethod() = 0;
    virtual void unused_get_BrowserProcessId() = 0;
    virtual void unused_get_CanGoBack() = 0;
    virtual void unused_get_CanGoForward() = 0;
    virtual void unused_GoBack() = 0;
    virtual void unused_GoForward() = 0;
    virtual void unused_GetDevToolsProtocolEventReceiver() = 0;
    virtual void unused_Stop() = 0;
    virtual HRESULT STDMETHODCALLTYPE add_NewWindowRequested(  // slot 44
        ICoreWebView2NewWindowRequestedEventHandler* handler, EventToken* token) = 0;
};

}  // namespace kelva::host::webview2
