// The Windows window host: a top-level Win32 window whose client area is one WebView2
// control. Its transport is web messages (page to native) and ExecuteScript (native to
// page).
//
// WebView2 needs a single-threaded COM apartment and answers its asynchronous calls
// through the window thread's message queue, so creation and binding pump that queue
// until their completion handlers have run.

#include <atomic>
#include <cwchar>
#include <functional>
#include <memory>
#include <string>

#include "host/webview2/runtime.hpp"
#include "core/utf.hpp"
#include "host/webview2/web_message.hpp"
#include "host/webview2/webview2_api.hpp"
#include "host/window_host.hpp"

namespace kelva::host {
namespace {

using namespace webview2;

constexpr wchar_t windowClass[] = L"KelvadromeWindow";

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

// A completion or event handler that forwards Invoke to a function.
template <class Interface, class... Args>
class Handler final : public Interface {
public:
    explicit Handler(std::function<HRESULT(Args...)> function) : function_(std::move(function)) {}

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
    HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return function_(args...); }

private:
    std::function<HRESULT(Args...)> function_;
    std::atomic<ULONG> references_ = 1;
};

template <class Interface, class... Args, class Function>
Com<Interface> makeHandler(Function function) {
    return Com<Interface>(new Handler<Interface, Args...>(std::move(function)));
}

std::wstring wideText(std::string_view text) {
    const std::u16string utf16 = core::utf16FromUtf8(text);
    return std::wstring(utf16.begin(), utf16.end());
}

// Halves rounded down, also for a screen smaller than the window.
int floorHalf(int value) { return value >= 0 ? value / 2 : -((-value + 1) / 2); }

// Pumps the window thread's queue until `done` is set; false when the queue ends first.
bool pumpUntil(const bool& done) {
    MSG message;
    while (!done) {
        if (::GetMessageW(&message, nullptr, 0, 0) <= 0) return false;
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    return true;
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

    bool create(const WindowOptions& options) {
        if (FAILED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return false;
        apartment_ = true;
        auto createEnvironment = loadInstalledRuntime();
        if (!createEnvironment || !createWindow(options)) return false;
        if (!createView(*createEnvironment, options.userDataFolder.wstring()) || !configure(options)) return false;
        fitToWindow();
        ::ShowWindow(window_, SW_SHOWNORMAL);
        ::UpdateWindow(window_);
        ::SetForegroundWindow(window_);
        focusView();
        return true;
    }

    void setMinimumSize(int width, int height) override { minimum_ = {width, height}; }

    void setDocument(std::string_view html) override {
        if (view_) view_->NavigateToString(wideText(html).c_str());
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
        auto completed = makeHandler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, HRESULT, LPCWSTR>(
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
    bool createWindow(const WindowOptions& options) {
        const HINSTANCE instance = ::GetModuleHandleW(nullptr);
        WNDCLASSEXW type{};
        type.cbSize = sizeof type;
        type.lpfnWndProc = windowProcedure;
        type.hInstance = instance;
        type.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
        type.hbrBackground = ::GetSysColorBrush(COLOR_WINDOW);
        type.lpszClassName = windowClass;  // no icon: the system's default is shown
        if (!::RegisterClassExW(&type) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
        int left = CW_USEDEFAULT, top = CW_USEDEFAULT;
        if (options.centred) {
            left = floorHalf(::GetSystemMetrics(SM_CXSCREEN) - options.width);
            top = floorHalf(::GetSystemMetrics(SM_CYSCREEN) - options.height);
        }
        // Shown only once its web view exists, so a failed start shows nothing.
        window_ = ::CreateWindowExW(0, windowClass, wideText(options.title).c_str(), WS_OVERLAPPEDWINDOW, left, top,
                                    options.width, options.height, nullptr, nullptr, instance, this);
        return window_ != nullptr;
    }

    bool createView(CreateEnvironment createEnvironment, const std::wstring& userDataFolder) {
        // Shared with the handlers, which may outlive this call when the queue ends first.
        struct Creation {
            bool done = false;
            Com<ICoreWebView2Environment> environment;
            Com<ICoreWebView2Controller> controller;
        };
        auto creation = std::make_shared<Creation>();
        auto environmentCreated = makeHandler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT,
                                              ICoreWebView2Environment*>(
            [creation, window = window_](HRESULT error, ICoreWebView2Environment* environment) {
                if (FAILED(error) || !environment) {
                    creation->done = true;
                    return S_OK;
                }
                creation->environment = keep(environment);
                auto controllerCreated = makeHandler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                                                     HRESULT, ICoreWebView2Controller*>(
                    [creation](HRESULT failure, ICoreWebView2Controller* controller) {
                        if (SUCCEEDED(failure)) creation->controller = keep(controller);
                        creation->done = true;
                        return S_OK;
                    });
                if (FAILED(environment->CreateCoreWebView2Controller(window, controllerCreated.get())))
                    creation->done = true;
                return S_OK;
            });
        if (FAILED(createEnvironment(TRUE, installedRuntime, userDataFolder.c_str(), nullptr, environmentCreated.get())) ||
            !pumpUntil(creation->done) || !creation->controller)
            return false;
        environment_ = std::move(creation->environment);
        controller_ = std::move(creation->controller);
        ICoreWebView2* view = nullptr;
        if (FAILED(controller_->get_CoreWebView2(&view)) || !view) return false;
        view_.reset(view);
        return true;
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
        EventToken token{};
        return SUCCEEDED(view_->add_WebMessageReceived(received.get(), &token));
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
                fitToWindow();
                return 0;
            case WM_ACTIVATE: {
                const LRESULT result = ::DefWindowProcW(window, message, wParam, lParam);
                if (LOWORD(wParam) != WA_INACTIVE) focusView();
                return result;
            }
            case WM_GETMINMAXINFO:
                if (minimum_.x > 0 && minimum_.y > 0) reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = minimum_;
                return 0;
            case WM_DESTROY:
                window_ = nullptr;
                if (controller_) controller_->Close();
                ::PostQuitMessage(0);
                return 0;
            default:
                return ::DefWindowProcW(window, message, wParam, lParam);
        }
    }

    bool apartment_ = false;
    HWND window_ = nullptr;
    POINT minimum_{};
    Com<ICoreWebView2Environment> environment_;
    Com<ICoreWebView2Controller> controller_;
    Com<ICoreWebView2> view_;
    Com<ICoreWebView2ExecuteScriptCompletedHandler> settled_;
};

}  // namespace

std::unique_ptr<WindowHost> createWindow(const WindowOptions& options) {
    auto host = std::make_unique<WebView2Host>();
    if (!host->create(options)) return nullptr;
    return host;
}

}  // namespace kelva::host
