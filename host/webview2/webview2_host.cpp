// The Windows window host: a top-level Win32 window whose client area is one WebView2
// control. Its transport is web messages (page to native) and ExecuteScript (native to
// page).
//
// WebView2 needs a single-threaded COM apartment and answers its asynchronous calls
// through the window thread's message queue, so creation and binding pump that queue
// until their completion handlers have run, for a bounded time.
//
// The runtime calls every handler here; none lets an exception through to it. A handler
// that fails closes the window, which ends the program as a failed start-up does.

#include <shellscalingapi.h>

#include <atomic>
#include <chrono>
#include <cwchar>
#include <functional>
#include <memory>
#include <string>

#include "core/file_names.hpp"
#include "core/utf.hpp"
#include "host/webview2/navigation_gate.hpp"
#include "host/webview2/runtime.hpp"
#include "host/webview2/web_message.hpp"
#include "host/webview2/webview2_api.hpp"
#include "host/webview2/window_placement.hpp"
#include "host/window_host.hpp"

namespace kelva::host {
namespace {

using namespace webview2;

// How long the runtime may take to hand over what the host asked for (the environment,
// the controller, a script's registration) before start-up gives up.
constexpr std::chrono::milliseconds answerLimit = std::chrono::seconds(30);

// The page's own background, painted by the window and by the web view until the page
// paints, so that nothing lighter flashes at start.
constexpr COLORREF windowBackground = RGB(0x0b, 0x0b, 0x0c);
constexpr Color viewBackground = {255, 0x0b, 0x0b, 0x0c};

// The program's icon in its resources (app/resources).
constexpr WORD iconResource = 1;

// The runtime's answers that mean its files are not there.
bool runtimeMissing(HRESULT error) { return error == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND); }

WindowFailure creationFailure(HRESULT error) {
    return runtimeMissing(error) ? WindowFailure::runtimeMissing : WindowFailure::failed;
}

// Where every handler reports an exception: start-up stops waiting, and the window is
// closed once the handler has returned to the runtime.
struct Breakdown {
    bool happened = false;
    HWND window = nullptr;

    void report() {
        happened = true;
        if (window) ::PostMessageW(window, WM_CLOSE, 0, 0);
    }
};

struct Releaser {
    void operator()(IUnknown* object) const { object->Release(); }
};
template <class Interface>
using Com = std::unique_ptr<Interface, Releaser>;

// Adopts a reference that the caller was handed (an in-parameter of a handler).
template <class Interface>
Com<Interface> keep(Interface* object) {
    if (object) object->AddRef();
    return Com<Interface>(object);
}

// A completion or event handler that forwards Invoke to a function, and turns an exception
// of that function into a breakdown.
template <class Interface, class... Args>
class Handler final : public Interface {
public:
    Handler(std::function<HRESULT(Args...)> function, std::shared_ptr<Breakdown> breakdown)
        : function_(std::move(function)), breakdown_(std::move(breakdown)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID asked, void** object) override {
        if (!object) return E_POINTER;
        if (!::IsEqualIID(asked, IID_IUnknown) && !::IsEqualIID(asked, Interface::iid)) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        *object = static_cast<Interface*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE Invoke(Args... args) override {
        try {
            return function_(args...);
        } catch (...) {
            breakdown_->report();
            return E_UNEXPECTED;
        }
    }

private:
    std::function<HRESULT(Args...)> function_;
    std::shared_ptr<Breakdown> breakdown_;
    std::atomic<ULONG> references_ = 1;
};

std::wstring wideText(std::string_view text) {
    const std::u16string utf16 = core::utf16FromUtf8(text);
    return std::wstring(utf16.begin(), utf16.end());
}

// The DPI of the window, or of the standard display when it has none.
int dpiOf(HWND window) {
    const UINT dpi = window ? ::GetDpiForWindow(window) : 0;
    return dpi ? static_cast<int>(dpi) : standardDpi;
}

class WebView2Host final : public WindowHost {
public:
    ~WebView2Host() override {
        destroy();
        view_.reset();
        controller_.reset();
        environment_.reset();
        if (apartment_) ::CoUninitialize();
    }

    std::expected<void, WindowFailure> create(const WindowOptions& options) {
        if (FAILED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return std::unexpected(WindowFailure::failed);
        apartment_ = true;
        auto createEnvironment = loadInstalledRuntime();
        if (!createEnvironment) return std::unexpected(WindowFailure::runtimeMissing);
        if (!createWindow(options)) return std::unexpected(WindowFailure::failed);
        if (auto created = createView(*createEnvironment, options.userDataFolder.wstring()); !created) return created;
        if (!configure(options)) return std::unexpected(WindowFailure::failed);
        fitToWindow();
        ::ShowWindow(window_, SW_SHOWNORMAL);
        ::UpdateWindow(window_);
        ::SetForegroundWindow(window_);
        focusView();
        return {};
    }

    void setMinimumSize(int width, int height) override { minimum_ = {width, height}; }

    // A document that cannot be loaded leaves an empty window, which ends the program as a
    // failed start-up does.
    void setDocument(std::string_view html) override {
        if (!view_) return;
        navigations_.expectDocument();
        if (FAILED(view_->NavigateToString(wideText(html).c_str()))) breakdown_->report();
    }

    void run() override {
        if (!window_) return;
        MSG message;
        while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
    }

    void destroy() override {
        if (window_) ::DestroyWindow(window_);
    }

protected:
    std::string_view postExpression() const override { return webMessagePost; }

    // Waits for the script to be registered, so that it is in place for the document set
    // next, and so that a refusal is a failed binding.
    core::Result<void> addDocumentScript(const std::string& script) override {
        if (!view_) return core::fail("The window is gone.");
        auto outcome = std::make_shared<std::pair<bool, HRESULT>>(false, E_FAIL);
        auto completed =
            makeHandler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, HRESULT, LPCWSTR>(
                [outcome](HRESULT error, LPCWSTR) {
                    *outcome = {true, error};
                    return S_OK;
                });
        if (FAILED(view_->AddScriptToExecuteOnDocumentCreated(wideText(script).c_str(), completed.get())) ||
            !pumpUntil(outcome->first) || FAILED(outcome->second))
            return core::fail("A script could not be added to the page.");
        return {};
    }

    // The script is converted once, straight into the UTF-16 the control reads.
    void runScript(const std::string& script) override {
        if (!view_) return;
        const std::u16string wide = core::utf16FromUtf8(script);
        view_->ExecuteScript(reinterpret_cast<LPCWSTR>(wide.c_str()), settled_.get());
    }

private:
    // A handler for the runtime, reporting to this host's breakdown.
    template <class Interface, class... Args, class Function>
    Com<Interface> makeHandler(Function function) {
        return Com<Interface>(new Handler<Interface, Args...>(std::move(function), breakdown_));
    }

    // Pumps the window thread's queue until `done` is set; false when `limit` passes first,
    // a handler failed, or the queue ends.
    bool pumpUntil(const bool& done, std::chrono::milliseconds limit = answerLimit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        MSG message;
        while (!done && !breakdown_->happened) {
            if (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                if (message.message == WM_QUIT) {
                    ::PostQuitMessage(static_cast<int>(message.wParam));  // for the loop that ends with it
                    return false;
                }
                ::TranslateMessage(&message);
                ::DispatchMessageW(&message);
                continue;
            }
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            ::MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(left.count()), QS_ALLINPUT,
                                          MWMO_INPUTAVAILABLE);
        }
        return done && !breakdown_->happened;
    }

    bool createWindow(const WindowOptions& options) {
        static const std::wstring className = wideText(core::windowClassName);
        const HINSTANCE instance = ::GetModuleHandleW(nullptr);
        WNDCLASSEXW type{};
        type.cbSize = sizeof type;
        type.lpfnWndProc = windowProcedure;
        type.hInstance = instance;
        type.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
        type.hIcon = ::LoadIconW(instance, MAKEINTRESOURCEW(iconResource));
        type.hIconSm = static_cast<HICON>(::LoadImageW(instance, MAKEINTRESOURCEW(iconResource), IMAGE_ICON,
                                                       ::GetSystemMetrics(SM_CXSMICON), ::GetSystemMetrics(SM_CYSMICON),
                                                       LR_DEFAULTCOLOR));
        type.hbrBackground = ::CreateSolidBrush(windowBackground);
        type.lpszClassName = className.c_str();
        if (!::RegisterClassExW(&type)) {
            const DWORD error = ::GetLastError();
            ::DeleteObject(type.hbrBackground);
            if (error != ERROR_CLASS_ALREADY_EXISTS) return false;
        }
        // Opens on the primary monitor, at its scale.
        const HMONITOR monitor = ::MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY);
        MONITORINFO screen{};
        screen.cbSize = sizeof screen;
        UINT dpi = 0, unused = 0;
        if (!::GetMonitorInfoW(monitor, &screen)) return false;
        if (FAILED(::GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpi, &unused))) dpi = standardDpi;
        const RECT& work = screen.rcWork;
        const Frame frame = startFrame({options.width, options.height}, {work.left, work.top, work.right, work.bottom},
                                       static_cast<int>(dpi));
        // Shown only once its web view exists, so a failed start shows nothing.
        window_ =
            ::CreateWindowExW(0, className.c_str(), wideText(options.title).c_str(), WS_OVERLAPPEDWINDOW,
                              options.centred ? frame.left : CW_USEDEFAULT, options.centred ? frame.top : CW_USEDEFAULT,
                              frame.width(), frame.height(), nullptr, nullptr, instance, this);
        breakdown_->window = window_;
        return window_ != nullptr;
    }

    std::expected<void, WindowFailure> createView(CreateEnvironment createEnvironment,
                                                  const std::wstring& userDataFolder) {
        // Shared with the handlers, which may be called after this gave up waiting.
        struct Creation {
            bool environmentDone = false;
            bool controllerDone = false;
            HRESULT error = E_FAIL;
            Com<ICoreWebView2Environment> environment;
            Com<ICoreWebView2Controller> controller;
        };
        auto creation = std::make_shared<Creation>();
        auto environmentCreated =
            makeHandler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT, ICoreWebView2Environment*>(
                [creation](HRESULT error, ICoreWebView2Environment* environment) {
                    creation->error = error;
                    if (SUCCEEDED(error)) creation->environment = keep(environment);
                    creation->environmentDone = true;
                    return S_OK;
                });
        const HRESULT asked =
            createEnvironment(TRUE, installedRuntime, userDataFolder.c_str(), nullptr, environmentCreated.get());
        if (FAILED(asked)) return std::unexpected(creationFailure(asked));
        if (!pumpUntil(creation->environmentDone)) return std::unexpected(WindowFailure::failed);
        if (!creation->environment) return std::unexpected(creationFailure(creation->error));
        environment_ = std::move(creation->environment);

        auto controllerCreated =
            makeHandler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT, ICoreWebView2Controller*>(
                [creation](HRESULT error, ICoreWebView2Controller* controller) {
                    creation->error = error;
                    if (SUCCEEDED(error)) creation->controller = keep(controller);
                    creation->controllerDone = true;
                    return S_OK;
                });
        if (FAILED(environment_->CreateCoreWebView2Controller(window_, controllerCreated.get())) ||
            !pumpUntil(creation->controllerDone))
            return std::unexpected(WindowFailure::failed);
        if (!creation->controller) return std::unexpected(creationFailure(creation->error));
        controller_ = std::move(creation->controller);
        paintBackground();
        ICoreWebView2* view = nullptr;
        if (FAILED(controller_->get_CoreWebView2(&view)) || !view) return std::unexpected(WindowFailure::failed);
        view_.reset(view);
        return {};
    }

    // Until the page paints, the web view shows its default background, white unless set.
    // A runtime too old to set it keeps white.
    void paintBackground() {
        ICoreWebView2Controller2* controller = nullptr;
        if (FAILED(controller_->QueryInterface(ICoreWebView2Controller2::iid, reinterpret_cast<void**>(&controller))) ||
            !controller)
            return;
        const Com<ICoreWebView2Controller2> owned(controller);
        controller->put_DefaultBackgroundColor(viewBackground);
    }

    bool configure(const WindowOptions& options) {
        ICoreWebView2Settings* settings = nullptr;
        if (FAILED(view_->get_Settings(&settings)) || !settings) return false;
        const Com<ICoreWebView2Settings> owned(settings);
        if (FAILED(settings->put_AreDevToolsEnabled(options.debugging)) ||
            FAILED(settings->put_AreDefaultContextMenusEnabled(options.debugging)))
            return false;
        settled_ = makeHandler<ICoreWebView2ExecuteScriptCompletedHandler, HRESULT, LPCWSTR>(
            [](HRESULT, LPCWSTR) { return S_OK; });
        auto received = makeHandler<ICoreWebView2WebMessageReceivedEventHandler, ICoreWebView2*,
                                    ICoreWebView2WebMessageReceivedEventArgs*>(
            [this](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
                onMessage(args);
                return S_OK;
            });
        auto navigating = makeHandler<ICoreWebView2NavigationStartingEventHandler, ICoreWebView2*,
                                      ICoreWebView2NavigationStartingEventArgs*>(
            [this](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
                return onNavigationStarting(args);
            });
        // Handled with no new window given: the page's window.open gets a window that
        // never loads, and nothing opens.
        auto windowRequested = makeHandler<ICoreWebView2NewWindowRequestedEventHandler, ICoreWebView2*,
                                           ICoreWebView2NewWindowRequestedEventArgs*>(
            [](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) { return args->put_Handled(TRUE); });
        EventToken token{};
        return SUCCEEDED(view_->add_WebMessageReceived(received.get(), &token)) &&
               SUCCEEDED(view_->add_NavigationStarting(navigating.get(), &token)) &&
               SUCCEEDED(view_->add_NewWindowRequested(windowRequested.get(), &token));
    }

    // Only the host's own document navigates; every other navigation is cancelled, also
    // one whose details cannot be read.
    HRESULT onNavigationStarting(ICoreWebView2NavigationStartingEventArgs* args) {
        BOOL redirected = FALSE;
        UINT64 id = 0;
        if (SUCCEEDED(args->get_IsRedirected(&redirected)) && SUCCEEDED(args->get_NavigationId(&id)) &&
            navigations_.allows(id, redirected != FALSE))
            return S_OK;
        return args->put_Cancel(TRUE);
    }

    // Every call of the page arrives here on the window thread, in the order the page
    // posted them; each runs to completion before the next message is taken.
    // The message is converted once, straight from the runtime's text: it can carry a
    // megabyte of flag JSON.
    void onMessage(ICoreWebView2WebMessageReceivedEventArgs* args) {
        LPWSTR text = nullptr;
        if (FAILED(args->TryGetWebMessageAsString(&text)) || !text) return;
        static_assert(sizeof(wchar_t) == sizeof(char16_t));
        const std::u16string_view units(reinterpret_cast<const char16_t*>(text), std::wcslen(text));
        const std::string message = core::utf8FromUtf16(units);
        ::CoTaskMemFree(text);
        receive(message);
    }

    void fitToWindow() {
        RECT client{};
        if (controller_ && ::GetClientRect(window_, &client)) controller_->put_Bounds(client);
    }

    void focusView() {
        if (controller_) controller_->MoveFocus(moveFocusProgrammatic);
    }

    // A minimised window's web view is hidden, so that it stops drawing.
    void showView(bool visible) {
        if (controller_) controller_->put_IsVisible(visible);
    }

    static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_NCCREATE) {
            const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lParam);
            ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
        }
        auto* host = reinterpret_cast<WebView2Host*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
        if (!host) return ::DefWindowProcW(window, message, wParam, lParam);
        return host->handle(window, message, wParam, lParam);
    }

    LRESULT handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        switch (message) {
            case WM_SIZE:
                if (const bool minimised = wParam == SIZE_MINIMIZED; minimised != minimised_) {
                    minimised_ = minimised;
                    showView(!minimised);
                }
                if (!minimised_) fitToWindow();
                return 0;
            case WM_MOVE:
                // The web view places its own pop-ups (a select's list) from the window.
                if (controller_) controller_->NotifyParentWindowPositionChanged();
                return 0;
            case WM_DPICHANGED: {
                // The window moved to a monitor of another scale: take the frame it suggests.
                const auto* frame = reinterpret_cast<const RECT*>(lParam);
                ::SetWindowPos(window, nullptr, frame->left, frame->top, frame->right - frame->left,
                               frame->bottom - frame->top, SWP_NOZORDER | SWP_NOACTIVATE);
                return 0;
            }
            case WM_ACTIVATE: {
                const LRESULT result = ::DefWindowProcW(window, message, wParam, lParam);
                if (LOWORD(wParam) != WA_INACTIVE) focusView();
                return result;
            }
            case WM_GETMINMAXINFO:
                if (minimum_.width > 0 && minimum_.height > 0) {
                    const Size least = scaled(minimum_, dpiOf(window));
                    reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = {least.width, least.height};
                }
                return 0;
            case WM_DESTROY:
                window_ = nullptr;
                breakdown_->window = nullptr;
                if (controller_) controller_->Close();
                ::PostQuitMessage(0);
                return 0;
            default:
                return ::DefWindowProcW(window, message, wParam, lParam);
        }
    }

    bool apartment_ = false;
    HWND window_ = nullptr;
    bool minimised_ = false;
    // In the units of the size at start; made pixels at the window's DPI.
    Size minimum_{};
    std::shared_ptr<Breakdown> breakdown_ = std::make_shared<Breakdown>();
    NavigationGate navigations_;
    Com<ICoreWebView2Environment> environment_;
    Com<ICoreWebView2Controller> controller_;
    Com<ICoreWebView2> view_;
    Com<ICoreWebView2ExecuteScriptCompletedHandler> settled_;
};

}  // namespace

std::expected<std::unique_ptr<WindowHost>, WindowFailure> createWindow(const WindowOptions& options) {
    auto host = std::make_unique<WebView2Host>();
    if (auto created = host->create(options); !created) {
        // The window is gone before the user is asked anything. Its end asked the thread's
        // loop to quit, which would end the message box at once.
        host.reset();
        MSG quit;
        ::PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
        if (created.error() == WindowFailure::runtimeMissing) offerRuntimeDownload();
        return std::unexpected(created.error());
    }
    return host;
}

}  // namespace kelva::host
