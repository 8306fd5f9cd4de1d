// Processes on Windows: the Toolhelp snapshot, and the hidden child with a
// time limit (no window, standard streams on NUL, in a job object that is ended at the
// limit, so that whatever the child started ends with it).
#include <windows.h>
// Needs the types of windows.h.
#include <tlhelp32.h>

#include <algorithm>
#include <cwchar>

#include "platform/system_platform.hpp"
#include "platform/windows/processes.hpp"
#include "platform/windows/system_error.hpp"
#include "platform/windows/text.hpp"

namespace kelva::platform {
namespace {

// Quotes one argument so that CommandLineToArgvW and the C runtime read it back unchanged.
std::wstring quoteArgument(std::wstring_view argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) {
        return std::wstring(argument);
    }
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are literal unless a quotation mark follows them.
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out.push_back(c);
    }
    out.append(backslashes * 2, L'\\');
    out.push_back(L'"');
    return out;
}

DWORD millisecondsUntil(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return static_cast<DWORD>(std::clamp<long long>(left.count(), 0, 0x7fffffff));
}

}  // namespace

ChildResult endingOf(HANDLE process, const core::Path& program) {
    DWORD code = 0;
    if (!GetExitCodeProcess(process, &code)) {
        return {ChildResult::Ending::unknown, 0, "wait " + core::utf8(program) + ": " + systemMessage(GetLastError())};
    }
    return {ChildResult::Ending::exited, code, {}};
}

core::Result<std::vector<ProcessEntry>> SystemPlatform::processes() {
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return core::fail("CreateToolhelp32Snapshot: " + systemMessage(GetLastError()));
    std::vector<ProcessEntry> list;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        const std::size_t length = wcsnlen(entry.szExeFile, sizeof entry.szExeFile / sizeof entry.szExeFile[0]);
        list.push_back({entry.th32ProcessID, narrow(std::wstring_view(entry.szExeFile, length))});
    }
    const DWORD code = GetLastError();
    CloseHandle(snapshot);
    // The walk ends at the first failing call; only "no more entries" means it is complete.
    if (code != ERROR_NO_MORE_FILES) return core::fail("Process32NextW: " + systemMessage(code));
    return list;
}

ChildResult SystemPlatform::runHidden(const core::Path& program, std::span<const std::string> arguments,
                                      std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::wstring line = L"\"" + program.wstring() + L"\"";
    for (const std::string& argument : arguments) line += L" " + quoteArgument(wide(argument));

    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const HANDLE nothing = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       &inheritable, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    startup.hStdInput = startup.hStdOutput = startup.hStdError = nothing == INVALID_HANDLE_VALUE ? nullptr : nothing;
    PROCESS_INFORMATION child{};
    const BOOL started = CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE,
                                        CREATE_NO_WINDOW | CREATE_SUSPENDED, nullptr, nullptr, &startup, &child);
    const DWORD startError = GetLastError();
    if (nothing != INVALID_HANDLE_VALUE) CloseHandle(nothing);
    if (!started)
        return {ChildResult::Ending::notStarted, 0, "start " + core::utf8(program) + ": " + systemMessage(startError)};

    // The job ends the child and everything it started, at the limit or when this program ends.
    const HANDLE job = CreateJobObjectW(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    const bool inJob = job && SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits) &&
                       AssignProcessToJobObject(job, child.hProcess);
    ResumeThread(child.hThread);
    CloseHandle(child.hThread);

    ChildResult result{ChildResult::Ending::killed, 0, {}};
    if (WaitForSingleObject(child.hProcess, millisecondsUntil(deadline)) == WAIT_TIMEOUT) {
        if (!inJob || !TerminateJobObject(job, 1)) TerminateProcess(child.hProcess, 1);
        WaitForSingleObject(child.hProcess, 10000);
    } else {
        result = endingOf(child.hProcess, program);
    }
    CloseHandle(child.hProcess);
    if (job) CloseHandle(job);
    return result;
}

}  // namespace kelva::platform
