#pragma once
// Facts about the running process's file and folder, each computed in one
// place for every caller (start-up, shortcut, web data, update, captions).
#include <string>

namespace fw {

// Full path of the running executable (/proc/self/exe, however long); empty
// when it cannot be read.
std::string ExecutablePath();

// The executable's folder ("/" for a file in the root); empty when unknown.
std::string ExecutableFolder();

// The folder part of `path` ("/" for a file in the root); empty when the
// path names no folder.
std::string FolderOf(const std::string& path);

// The file name of `path` less everything from its last "." (".hidden"
// gives ""); a name without "." stays whole.
std::string BaseName(const std::string& path);

// The process's current directory, however long; empty when it cannot be read.
std::string CurrentDirectory();

}  // namespace fw
