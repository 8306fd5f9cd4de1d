// kelvadrome-wine-probe.exe: looks at the windows of the programs under test from inside
// their Wine prefix, where the system's own window functions see them as Windows would.
//
//   box yes|no  waits up to 60 s for the message box titled "Kelvadrome", prints its text
//               and its buttons, one line each, and answers it with the button named
//   minimise    minimises the program's window (found by its class) and waits until it is
//   cover       shows a window of its own in front of all others, prints "covered", and
//               keeps it there until its standard input ends
//   state       prints "minimised=<0|1> foreground=<0|1>" for the program's window
//
// Ends with status 0 when it did what it was asked, 1 otherwise.

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/file_names.hpp"
#include "core/utf.hpp"

namespace {

std::string text(HWND window) {
    const int length = ::GetWindowTextLengthW(window);
    std::wstring buffer(static_cast<std::size_t>(length) + 1, L'\0');
    buffer.resize(static_cast<std::size_t>(::GetWindowTextW(window, buffer.data(), length + 1)));
    return kelva::core::utf8FromUtf16(std::u16string(buffer.begin(), buffer.end()));
}

std::string className(HWND window) {
    wchar_t name[64] = {};
    ::GetClassNameW(window, name, 64);
    const std::wstring_view view(name);
    return kelva::core::utf8FromUtf16(std::u16string(view.begin(), view.end()));
}

// Polls `found` every 100 ms for at most `seconds`.
template <class Find>
HWND waitFor(Find found, int seconds) {
    for (int tries = 0; tries < seconds * 10; ++tries) {
        if (HWND window = found()) return window;
        ::Sleep(100);
    }
    return nullptr;
}

HWND programWindow() {
    const std::string name(kelva::core::windowClassName);
    return ::FindWindowW(std::wstring(name.begin(), name.end()).c_str(), nullptr);
}

int answerBox(std::string_view answer) {
    // A message box is a dialog, of the class "#32770". It is shown only once it has taken
    // out the buttons it does not use; before that, all of them are among its children.
    const HWND box = waitFor(
        [] {
            const HWND found = ::FindWindowW(L"#32770", L"Kelvadrome");
            return found && ::IsWindowVisible(found) ? found : nullptr;
        },
        60);
    if (!box) {
        std::puts("no message box");
        return 1;
    }
    std::vector<HWND> children;
    ::EnumChildWindows(
        box,
        [](HWND child, LPARAM list) {
            reinterpret_cast<std::vector<HWND>*>(list)->push_back(child);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&children));
    HWND pressed = nullptr;
    const int id = answer == "yes" ? IDYES : IDNO;
    for (HWND child : children) {
        const std::string kind = className(child);
        const std::string label = text(child);
        if (kind == "Static" && !label.empty()) std::printf("text: %s\n", label.c_str());
        if (kind == "Button") std::printf("button: %s\n", label.c_str());
        if (::GetDlgCtrlID(child) == id) pressed = child;
    }
    std::fflush(stdout);
    if (!pressed) return 1;
    ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(pressed));
    return 0;
}

int minimise() {
    const HWND window = programWindow();
    if (!window) return 1;
    ::ShowWindow(window, SW_MINIMIZE);
    return waitFor([window] { return ::IsIconic(window) ? window : nullptr; }, 10) ? 0 : 1;
}

int cover() {
    WNDCLASSEXW type{};
    type.cbSize = sizeof type;
    type.lpfnWndProc = ::DefWindowProcW;
    type.hInstance = ::GetModuleHandleW(nullptr);
    type.lpszClassName = L"KelvadromeProbeCover";
    if (!::RegisterClassExW(&type)) return 1;
    const HWND window = ::CreateWindowExW(0, type.lpszClassName, L"Cover", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr,
                                          nullptr, type.hInstance, nullptr);
    if (!window) return 1;
    ::ShowWindow(window, SW_SHOWNORMAL);
    ::SetForegroundWindow(window);
    if (!waitFor([window] { return ::GetForegroundWindow() == window ? window : nullptr; }, 10)) return 1;
    std::puts("covered");
    std::fflush(stdout);
    // Another thread waits for the end of the input while this one handles the window.
    std::thread([] {
        while (std::fgetc(stdin) != EOF) {
        }
        std::exit(0);
    }).detach();
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) ::DispatchMessageW(&message);
    return 0;
}

int state() {
    const HWND window = programWindow();
    if (!window) return 1;
    std::printf("minimised=%d foreground=%d\n", ::IsIconic(window) ? 1 : 0, ::GetForegroundWindow() == window ? 1 : 0);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view command = argc > 1 ? argv[1] : "";
    if (command == "box" && argc == 3) return answerBox(argv[2]);
    if (command == "minimise") return minimise();
    if (command == "cover") return cover();
    if (command == "state") return state();
    std::puts("usage: kelvadrome-wine-probe box yes|no | minimise | state");
    return 1;
}
