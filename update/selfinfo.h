#pragma once
// Facts about the running process that the update needs.
#include <cstdint>
#include <string>

// Full path of the running executable; empty when it cannot be read.
std::string GetExecutablePath();

// The executable's folder ("/" for a file in the root); empty when unknown.
std::string GetExecutableFolder();

// The executable's file name without its extension ("Launcher.bin" gives
// "Launcher"; a name without "." stays whole).
std::string GetExecutableBaseName();

// The process's current directory; empty when it cannot be read.
std::string GetCurrentDir();

// Milliseconds of the monotonic clock, wrapped to a signed 32-bit number.
std::int32_t GetTickCount32();

// True when both paths name the same existing directory (by device and inode,
// so symbolic links and spellings do not matter).
bool IsSameDirectory(const std::string& a, const std::string& b);
