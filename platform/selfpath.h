#pragma once
// Facts about the running process's file and folder, each computed in one
// place for every caller (start-up, shortcut, web data, update, captions).
#include <string>

namespace fw {

// Full path the executable was started from (UTF-8), read at the first call
// (Linux: /proc/self/exe; Windows: the module's own file name) and kept:
// once the file at that path is replaced (an update of another copy renames
// a new build over it), the Linux link names the old file "... (deleted)",
// while the path still starts the program. Call it early.
// Empty when it cannot be read. The package is read from the running image,
// not from this path.
std::string ExecutablePath();

// The executable's folder ("/" for a file in the root); empty when unknown.
std::string ExecutableFolder();

// The file name of `path`: everything after its last separator ("/"; on
// Windows "\" too).
std::string FileName(const std::string& path);

// The folder part of `path` ("/" or "C:\" for a file in the root); empty
// when the path names no folder.
std::string FolderOf(const std::string& path);

// The file name of `path` less everything from its last "." (".hidden"
// gives ""); a name without "." stays whole.
std::string BaseName(const std::string& path);

// The process's current directory, however long; empty when it cannot be read.
std::string CurrentDirectory();

// `name` in `folder`: joined by the system's separator, none added when the
// folder ends with one. An empty folder gives the name alone.
std::string JoinPath(const std::string& folder, const std::string& name);

}  // namespace fw
