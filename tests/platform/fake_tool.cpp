// A test-only Windows program that stands in for PresentMon.exe, for a Player process and
// for a URL handler under Wine. What it does comes from KELVA_FAKE_MODE:
//   exit3, fail   end with status 3, 1
//   hang, sleep   wait 120 s (a tool past its limit; a running "RobloxPlayerBeta.exe")
//   none          end with status 0, writing nothing
//   empty, short, csv   write an empty CSV, 30 s of frames, or 60 s of frames of the
//                 --process_id to the --output_file, and end with 0
//   streams       also log the types of its three standard handles
// When KELVA_FAKE_LOG names a file, every argument (as CommandLineToArgvW reads them) is
// appended to it, one per line, in UTF-8.
#include <windows.h>
// Needs the types of windows.h.
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/windows/text.hpp"

namespace {

std::wstring variable(const wchar_t* name) {
    wchar_t buffer[4096];
    const DWORD length = GetEnvironmentVariableW(name, buffer, 4096);
    return length > 0 && length < 4096 ? std::wstring(buffer, length) : std::wstring();
}

void append(const std::wstring& file, const std::string& text) {
    if (FILE* out = _wfopen(file.c_str(), L"ab")) {
        std::fwrite(text.data(), 1, text.size(), out);
        std::fclose(out);
    }
}

bool writeFrames(const std::wstring& file, const std::string& pid, int rows) {
    FILE* out = _wfopen(file.c_str(), L"wb");
    if (!out) return false;
    if (rows >= 0) std::fputs("Application,ProcessID,SwapChainAddress,MsBetweenPresents\r\n", out);
    for (int i = 0; i < rows; ++i) std::fprintf(out, "RobloxPlayerBeta.exe,%s,0x1,10\r\n", pid.c_str());
    std::fclose(out);
    return true;
}

}  // namespace

int main() {
    int count = 0;
    LPWSTR* parts = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::wstring> arguments(parts + 1, parts + count);
    LocalFree(parts);

    const std::wstring mode = variable(L"KELVA_FAKE_MODE");
    const std::wstring log = variable(L"KELVA_FAKE_LOG");
    if (!log.empty()) {
        std::string lines;
        for (const std::wstring& argument : arguments) lines += kelva::platform::narrow(argument) + "\n";
        if (mode == L"streams") {
            for (DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
                const HANDLE handle = GetStdHandle(which);
                lines += "handle " +
                         std::to_string(handle && handle != INVALID_HANDLE_VALUE ? GetFileType(handle) : 0) + "\n";
            }
        }
        append(log, lines);
    }

    std::wstring output;
    std::string pid;
    for (std::size_t i = 0; i + 1 < arguments.size(); ++i) {
        if (arguments[i] == L"--output_file") output = arguments[i + 1];
        if (arguments[i] == L"--process_id") pid = kelva::platform::narrow(arguments[i + 1]);
    }
    if (mode == L"exit3") return 3;
    if (mode == L"fail") return 1;
    if (mode == L"hang" || mode == L"sleep") {
        Sleep(120000);
        return 0;
    }
    if (mode == L"empty") return writeFrames(output, pid, -1) ? 0 : 2;
    if (mode == L"short") return writeFrames(output, pid, 3000) ? 0 : 2;
    if (mode == L"csv") return writeFrames(output, pid, 6000) ? 0 : 2;
    return 0;
}
