#pragma once
// The version another copy of the client is configured with, read from the
// package appended to it with the client's own readers.
#include <optional>
#include <string>

// [global] version of the packed client at `path`, as start-up would read it
// from its own config/cg.txt (empty when the key is missing); nullopt when
// the file holds no package or no readable cg.txt. Reports nothing and
// touches no shared state, so any thread may call it.
std::optional<std::string> ReadPackedVersion(const std::string& path);
