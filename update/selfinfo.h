#pragma once
// Facts about the running process and the few file operations the update
// needs, on paths in UTF-8 (update/posix or update/win32 implements them).
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Milliseconds of the monotonic clock, wrapped to a signed 32-bit number.
std::int32_t GetTickCount32();

// True when both paths name the same existing directory (by device and inode,
// or volume and file index, so links and spellings do not matter).
bool IsSameDirectory(const std::string& a, const std::string& b);

// fopen for a UTF-8 path.
std::FILE* OpenFile(const std::string& path, const char* mode);

// Removes a file (a link, never its target; never a folder). Failures are
// ignored: callers remove what may not be there.
void RemoveFile(const std::string& path);

// Names in `dir` that start with `prefix`; empty when it cannot be listed.
std::vector<std::string> NamesStartingWith(const std::string& dir, const std::string& prefix);
