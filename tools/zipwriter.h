#pragma once
// Writes ZIP archives with minizip: the packaging tool and the tests use it.
#include <string>
#include <vector>

namespace pack {

struct ZipEntry {
  std::string name;           // full entry name, "/" separated
  std::string data;
  bool deflate = true;        // false: stored
};

// Writes `entries` as a new ZIP file at `path`. False with `error` set on failure.
bool WriteZip(const std::string& path, const std::vector<ZipEntry>& entries, std::string* error = nullptr);

// Copies the executable image of `client` (without any package already
// appended to it) to `output`, appends the bytes of `zipPath` unchanged, and
// gives `output` the client's permission bits. The client is the Linux
// (ELF) or the Windows (PE) one; anything else is refused. A signed Windows
// client's signature is left out (`note` then says so): it cannot cover the
// package, so the packed file is signed after packing.
bool AppendPackage(const std::string& client, const std::string& zipPath, const std::string& output,
                   std::string* error = nullptr, std::string* note = nullptr);

}  // namespace pack
