#pragma once
// Shared by the fuzz targets: fuzz input as a file the client's own readers
// open, and the sink that keeps reported messages off the terminal.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace fuzzsupport {

// Writes `size` bytes to a file of this process (created once, rewritten on
// every call) and returns its path.
std::string WriteScratch(const char* tag, const std::uint8_t* data, std::size_t size);

// Whether `text` is UTF-8; U+0000 counts as a character like any other
// (GLib's check refuses it).
bool IsUtf8(std::string_view text);

}  // namespace fuzzsupport
