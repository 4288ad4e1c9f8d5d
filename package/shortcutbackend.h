#pragma once
// What the shared shortcut placement (shortcutplace.cpp) asks of each
// system's shortcut files: .desktop files on Linux, .lnk files on Windows.
#include <string>

#include "package/shortcut.h"

namespace shortcut::backend {

extern const char kSeparator[];  // between the desktop folder and a name
extern const char kExtension[];  // of a shortcut file, with its dot

// Whether two paths name the same file or folder, as the system compares them.
bool SamePath(const std::string& a, const std::string& b);

enum class Written { kCreated, kTaken, kFailed };

// Writes a new shortcut at `path`, never over a file (or link) of that name:
// kTaken then. kFailed has said why on standard error.
Written CreateIfFree(const std::string& targetPath, const std::string& path, const ShortcutLook& look);

}  // namespace shortcut::backend
