#pragma once
// Facts about the running process that the update needs.
#include <cstdint>
#include <string>

// Milliseconds of the monotonic clock, wrapped to a signed 32-bit number.
std::int32_t GetTickCount32();

// True when both paths name the same existing directory (by device and inode,
// so symbolic links and spellings do not matter).
bool IsSameDirectory(const std::string& a, const std::string& b);
