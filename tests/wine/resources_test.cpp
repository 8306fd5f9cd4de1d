// The resources of the built Kelvadrome.exe (KELVA_PROGRAM), read back from the file with
// the system's own functions, the ones its loader, Explorer and the taskbar use: the
// application manifest through an activation context, the version through the version
// functions, and every image of the icon decoded as an icon.

#include <windows.h>
// Need the types of windows.h.
#include <gtest/gtest.h>
#include <shellapi.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// The program's path as Windows sees it: drive Z: is the Linux root.
std::wstring programPath() {
    const char* path = std::getenv("KELVA_PROGRAM");
    std::wstring wide;
    if (!path) return wide;
    if (path[0] == '/') wide = L"Z:";
    for (const char* c = path; *c; ++c) wide += *c == '/' ? L'\\' : static_cast<wchar_t>(*c);
    return wide;
}

// The manifest as the loader reads it when the program starts.
class Manifest : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = programPath();
        ASSERT_FALSE(path_.empty()) << "KELVA_PROGRAM is not set";
        ACTCTXW request{};
        request.cbSize = sizeof request;
        request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
        request.lpSource = path_.c_str();
        request.lpResourceName = MAKEINTRESOURCEW(1);  // the manifest a process starts with
        context_ = ::CreateActCtxW(&request);
        ASSERT_NE(context_, INVALID_HANDLE_VALUE) << "no manifest the loader accepts, error " << ::GetLastError();
    }
    void TearDown() override {
        if (context_ != INVALID_HANDLE_VALUE) ::ReleaseActCtx(context_);
    }

    std::vector<unsigned char> query(ULONG what) {
        SIZE_T size = 0;
        ::QueryActCtxW(0, context_, nullptr, what, nullptr, 0, &size);
        std::vector<unsigned char> buffer(size);
        if (size == 0 || !::QueryActCtxW(0, context_, nullptr, what, buffer.data(), size, &size)) buffer.clear();
        return buffer;
    }

    std::wstring path_;
    HANDLE context_ = INVALID_HANDLE_VALUE;
};

TEST_F(Manifest, TheProgramRunsWithTheRightsOfItsUser) {
    const auto buffer = query(RunlevelInformationInActivationContext);
    ASSERT_GE(buffer.size(), sizeof(ACTIVATION_CONTEXT_RUN_LEVEL_INFORMATION));
    ACTIVATION_CONTEXT_RUN_LEVEL_INFORMATION level;
    std::memcpy(&level, buffer.data(), sizeof level);
    EXPECT_EQ(level.RunLevel, ACTCTX_RUN_LEVEL_AS_INVOKER);
    EXPECT_EQ(level.UiAccess, 0u);
}

TEST_F(Manifest, WindowsTenAndElevenAreSupported) {
    const auto buffer = query(CompatibilityInformationInActivationContext);
    ASSERT_GE(buffer.size(), sizeof(DWORD));
    DWORD count = 0;
    std::memcpy(&count, buffer.data(), sizeof count);
    ASSERT_GT(count, 0u);
    // Each element is the id and its kind, followed on current systems by the highest
    // version tested, which widens it and aligns the list on eight bytes.
    const std::size_t oldSize = sizeof(GUID) + sizeof(DWORD), newSize = sizeof(GUID) + 2 * sizeof(DWORD) + 8;
    const std::size_t first = buffer.size() == 8 + count * newSize ? 8 : 4;
    const std::size_t stride = first == 8 ? newSize : oldSize;
    ASSERT_EQ(buffer.size(), first + count * stride);
    const GUID windows10 = {0x8e0f7a12, 0xbfb3, 0x4fe8, {0xb9, 0xa5, 0x48, 0xfd, 0x50, 0xa1, 0x5a, 0x9a}};
    bool supported = false;
    for (DWORD i = 0; i < count; ++i) {
        GUID id;
        DWORD kind = 0;
        std::memcpy(&id, buffer.data() + first + i * stride, sizeof id);
        std::memcpy(&kind, buffer.data() + first + i * stride + sizeof id, sizeof kind);
        supported = supported || (::IsEqualGUID(id, windows10) && kind == ACTCTX_COMPATIBILITY_ELEMENT_TYPE_OS);
    }
    EXPECT_TRUE(supported);
}

TEST_F(Manifest, TheProgramScalesItselfToEachMonitor) {
    wchar_t value[64] = {};
    SIZE_T written = 0;
    ASSERT_TRUE(::QueryActCtxSettingsW(0, context_, L"http://schemas.microsoft.com/SMI/2016/WindowsSettings",
                                       L"dpiAwareness", value, 64, &written));
    EXPECT_STREQ(value, L"PerMonitorV2");
}

// The version, as Explorer's properties and the task manager show it.
TEST(ProgramVersion, NamesTheProductItsVersionAndTheFile) {
    const std::wstring path = programPath();
    DWORD unused = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(path.c_str(), &unused);
    ASSERT_GT(size, 0u) << "no version resource, error " << ::GetLastError();
    std::vector<unsigned char> block(size);
    ASSERT_TRUE(::GetFileVersionInfoW(path.c_str(), 0, size, block.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(::VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed->dwProductVersionMS, MAKELONG(1, 0));  // 0.1
    EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(1, 0));
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

    struct Translation {
        WORD language;
        WORD codePage;
    }* translation = nullptr;
    ASSERT_TRUE(
        ::VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &length));
    ASSERT_GE(length, sizeof(Translation));
    wchar_t table[32];
    std::swprintf(table, 32, L"\\StringFileInfo\\%04x%04x\\", translation->language, translation->codePage);
    const std::map<std::wstring, std::wstring> expected = {
        {L"ProductName", L"Kelvadrome"},          {L"ProductVersion", L"0.1"},
        {L"FileDescription", L"Kelvadrome"},      {L"FileVersion", L"0.1"},
        {L"OriginalFilename", L"Kelvadrome.exe"},
    };
    for (const auto& [name, value] : expected) {
        wchar_t* text = nullptr;
        ASSERT_TRUE(::VerQueryValueW(block.data(), (table + name).c_str(), reinterpret_cast<void**>(&text), &length))
            << "no " << std::string(name.begin(), name.end());
        EXPECT_EQ(std::wstring(text), value);
    }
}

// One icon group, as Explorer picks the program's icon, holding every size the shell and
// the taskbar ask for, each image decoded as an icon of its size.
TEST(ProgramIcon, HoldsEverySizeAndEachImageIsAnIcon) {
    const std::wstring path = programPath();
    EXPECT_EQ(::ExtractIconExW(path.c_str(), -1, nullptr, nullptr, 0), 1u);

    const HMODULE program = ::LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(program, nullptr);
    const HRSRC groupResource = ::FindResourceW(program, MAKEINTRESOURCEW(1), RT_GROUP_ICON);
    ASSERT_NE(groupResource, nullptr);
    const auto* group = static_cast<const unsigned char*>(::LockResource(::LoadResource(program, groupResource)));
    ASSERT_NE(group, nullptr);

    // The group: reserved, type 1, count, then 14 bytes per image.
    WORD type = 0, count = 0;
    std::memcpy(&type, group + 2, sizeof type);
    std::memcpy(&count, group + 4, sizeof count);
    EXPECT_EQ(type, 1);
    std::vector<int> sizes;
    for (WORD i = 0; i < count; ++i) {
        const unsigned char* entry = group + 6 + i * 14;
        const int size = entry[0] == 0 ? 256 : entry[0];
        WORD id = 0;
        std::memcpy(&id, entry + 12, sizeof id);
        const HRSRC imageResource = ::FindResourceW(program, MAKEINTRESOURCEW(id), RT_ICON);
        ASSERT_NE(imageResource, nullptr) << "image of " << size << " px";
        auto* bits = static_cast<BYTE*>(::LockResource(::LoadResource(program, imageResource)));
        const HICON icon =
            ::CreateIconFromResourceEx(bits, ::SizeofResource(program, imageResource), TRUE, 0x00030000, 0, 0, 0);
        ASSERT_NE(icon, nullptr) << "image of " << size << " px";
        ICONINFO info{};
        ASSERT_TRUE(::GetIconInfo(icon, &info));
        BITMAP colour{};
        ::GetObjectW(info.hbmColor, sizeof colour, &colour);
        EXPECT_EQ(colour.bmWidth, size);
        EXPECT_EQ(colour.bmHeight, size);
        EXPECT_EQ(colour.bmBitsPixel, 32);
        ::DeleteObject(info.hbmColor);
        ::DeleteObject(info.hbmMask);
        ::DestroyIcon(icon);
        sizes.push_back(size);
    }
    EXPECT_EQ(sizes, (std::vector<int>{16, 20, 24, 32, 48, 64, 256}));
    ::FreeLibrary(program);
}

}  // namespace
