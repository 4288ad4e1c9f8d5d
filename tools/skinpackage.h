#pragma once
// A skin read the way the client reads it: a skin folder is zipped as `pack`
// would append it and opened through PackageArchive and LauncherConfig, so the
// tool never has a second reader of its own.
#include <memory>
#include <string>
#include <vector>

#include "package/launcherconfig.h"
#include "tools/zipwriter.h"

namespace pack {

// The files of SKIN_DIR/config as package entries ("config/..."), sorted by
// name. False with `error` set when the folder is not a skin folder, holds a
// symbolic link, or holds a file larger than the client reads
// (PackageArchive::kMaxEntryBytes).
bool CollectSkinEntries(const std::string& skinDir, std::vector<ZipEntry>& entries, std::string* error);

class SkinPackage {
 public:
  ~SkinPackage();

  // Opens a skin folder or a packed client. False with `error` set when no
  // package can be opened at all; a package whose cg.txt the client would
  // refuse still opens (see LoadMessages).
  static std::unique_ptr<SkinPackage> Open(const std::string& path, std::string* error);

  LauncherConfig& Config() { return *m_config; }
  PackageArchive& Archive() { return m_config->GetArchive(); }
  // cg.txt as stored, or empty when missing.
  const std::string& RawIni() const { return m_rawIni; }
  // Whether the client would get past LoadIni and Parse.
  bool Loaded() const { return m_loaded; }
  // The count key whose value is too large to load, or empty.
  const std::string& OversizedCount() const { return m_oversizedCount; }
  // What the client would have shown or logged while reading (UTF-8).
  const std::vector<std::string>& LoadMessages() const { return m_messages; }
  // The packed client's file, or empty for a skin folder.
  const std::string& PackedPath() const { return m_packedPath; }
  // Entry names as the package lists them.
  std::vector<std::string> EntryNames();

 private:
  SkinPackage() = default;

  std::unique_ptr<LauncherConfig> m_config = std::make_unique<LauncherConfig>();
  std::string m_tempFile;  // removed by the destructor
  std::string m_packedPath;
  std::string m_rawIni;
  bool m_loaded = false;
  std::string m_oversizedCount;
  std::vector<std::string> m_messages;
};

}  // namespace pack
