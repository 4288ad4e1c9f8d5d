#pragma once
// Shared by the fuzz targets: fuzz input as a file the client's own readers
// open, and the sink that keeps reported messages off the terminal.
#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzzsupport {

// Writes `size` bytes to a file of this process (created once, rewritten on
// every call) and returns its path.
std::string WriteScratch(const char* tag, const std::uint8_t* data, std::size_t size);

}  // namespace fuzzsupport
