#pragma once
// Where things live: the program's own folder and name, the per-user data
// folder, and small helpers to join paths and create folders.
// The program folder and name are read once from /proc/self/exe; any thread
// may read them. SetExeName is for start-up (main thread, before other
// threads run). The folder helpers may be called from any thread.

#include <string>
#include <string_view>

// Full path of the running program (e.g. "/opt/quarn/zerith").
const char* GetExePath();
// Folder of the running program, with a trailing '/'.
const char* GetExeFolder();
// File name of the program without folder and extension, lower case
// ("zerith"). Boxes put it into their captions.
const char* GetExeName();
// Replaces the program name (lower-cased, folder and extension removed).
void SetExeName(const char* name);

// The per-user data folder: $XDG_DATA_HOME (when set and absolute), else
// $HOME/.local/share, followed by "/Quarn/" (trailing '/'). Not created here.
std::string GetUserDataFolder();

// Joins a folder and a relative name with exactly one '/' between them.
// Leading separators of `name` are dropped, so the result always stays
// below `folder`; an empty folder gives the name itself.
std::string JoinPath(std::string_view folder, std::string_view name);

// True for a name that may be used as one folder or file name inside a
// folder: not empty, not "." or "..", no '/', '\\', ':' or NUL.
bool IsPlainName(std::string_view name);

// True for a name that would leave any folder it is joined to: an absolute
// path ("/etc/x"), a name rooted at the drive ("\\x", "\\\\server\\x") or a
// drive-style name ("C:\\x", "c:x"). Names from data, saves, mods and the
// network are refused when this holds.
bool IsRootedName(std::string_view name);

// True when one of the name's parts ('/' or '\\' separated) is "..".
bool HasParentStep(std::string_view name);

// Creates one folder; true when it exists afterwards.
bool MakeFolder(const char* path);
// Creates every folder along the path; true when it exists afterwards.
bool MakeFolders(const char* path);
// True when the path names an existing folder.
bool FolderExists(const char* path);
