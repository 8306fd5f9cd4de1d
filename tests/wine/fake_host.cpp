// The window host of the start-up test double (kelvadrome-test-double.exe): the program's
// own start-up with a plain window in place of the web view, so that a Wine prefix, which
// has no WebView2 Runtime, can hold a running copy open. Its window has the program's
// window class, so a second start finds it as it would find the program's. run() prints
// "running" once the window shows and returns when standard input ends, which closes the
// window.

#include <windows.h>

#include <cstdio>
#include <string>
#include <thread>

#include "core/file_names.hpp"
#include "host/window_host.hpp"

namespace kelva::host {
namespace {

LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY) {
        ::PostQuitMessage(0);
        return 0;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

class PlainWindow final : public WindowHost {
public:
    ~PlainWindow() override { destroy(); }

    bool create(const WindowOptions& options) {
        WNDCLASSEXW type{};
        type.cbSize = sizeof type;
        type.lpfnWndProc = windowProcedure;
        type.hInstance = ::GetModuleHandleW(nullptr);
        const std::string name(core::windowClassName);
        const std::wstring className(name.begin(), name.end());
        type.lpszClassName = className.c_str();
        if (!::RegisterClassExW(&type)) return false;
        window_ = ::CreateWindowExW(0, type.lpszClassName, L"Kelvadrome test double", WS_OVERLAPPEDWINDOW, 0, 0,
                                    options.width, options.height, nullptr, nullptr, type.hInstance, nullptr);
        if (!window_) return false;
        ::ShowWindow(window_, SW_SHOWNORMAL);
        return true;
    }

    void setMinimumSize(int, int) override {}
    void setDocument(std::string_view) override {}

    void run() override {
        if (!window_) return;
        std::thread([window = window_] {
            while (std::fgetc(stdin) != EOF) {
            }
            ::PostMessageW(window, WM_CLOSE, 0, 0);
        }).detach();
        std::puts("running");
        std::fflush(stdout);
        MSG message;
        while (::GetMessageW(&message, nullptr, 0, 0) > 0) ::DispatchMessageW(&message);
        window_ = nullptr;
    }

    void destroy() override {
        if (window_) ::DestroyWindow(window_);
        window_ = nullptr;
    }

protected:
    // No page: the bound functions are kept, and nothing reaches them.
    std::string_view postExpression() const override { return "null"; }
    core::Result<void> addDocumentScript(const std::string&) override { return {}; }
    void runScript(const std::string&) override {}

private:
    HWND window_ = nullptr;
};

}  // namespace

std::expected<std::unique_ptr<WindowHost>, WindowFailure> createWindow(const WindowOptions& options) {
    auto window = std::make_unique<PlainWindow>();
    if (!window->create(options)) return std::unexpected(WindowFailure::failed);
    return window;
}

}  // namespace kelva::host
