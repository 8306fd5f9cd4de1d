#pragma once

// Every file and folder the program writes, by name, in one place: the data folder and
// what it holds, the temporary names of a replacement in progress, the capture's scratch
// folder, the single-instance lock, the class of the window, and the Player's settings
// file.

#include <string>
#include <string_view>

namespace kelva::core {

// The data folder, under LOCALAPPDATA, and the web view's own folder inside it.
inline constexpr std::string_view dataFolderName = "Kelvadrome";
inline constexpr std::string_view webViewFolderName = "WebView";

// Stored names: each is the file <name>.json in the data folder.
inline constexpr std::string_view stateName = "state";            // the current state, indented
inline constexpr std::string_view previousName = "previous";      // state.json before the last changing save
inline constexpr std::string_view workingName = "working";        // the copy marked as working, compact
inline constexpr std::string_view unreadableName = "unreadable";  // a state file that was replaced unread, as it was
inline constexpr std::string_view storedExtension = ".json";

// What was last written to a build's settings file, and what that file held before.
inline std::string managedName(std::string_view build) { return "managed-" + std::string(build); }
inline std::string beforeName(std::string_view build) { return "before-" + std::string(build); }

// A replacement is written to a new file with this prefix beside its target first.
inline constexpr std::string_view temporaryFilePrefix = ".kelva-";

// A capture's scratch folder in the temporary folder, and PresentMon's output in it.
inline constexpr std::string_view captureFolderPrefix = "kelvadrome-";
inline constexpr std::string_view captureFileName = "frames.csv";

// The single-instance lock: a named mutex on Windows; on Linux the file <name>.lock in
// XDG_RUNTIME_DIR, or else <name>-<user id>.lock in the temporary folder.
inline constexpr std::string_view instanceLockName = "KelvadromeCasual";

// The class of the program's window on Windows, by which a second start finds the first.
inline constexpr std::string_view windowClassName = "KelvadromeWindow";

// The Player's settings file, inside its version folder.
inline constexpr std::string_view settingsFolderName = "ClientSettings";
inline constexpr std::string_view settingsFileName = "ClientAppSettings.json";

}  // namespace kelva::core
