/*
 * Turns a skin folder or a packed client into one opened package. A folder is collected into
 * entries, zipped and put behind a tiny ELF header in a temporary file, which from then on is read
 * exactly like a packed client. Messages raised while reading are captured into the object, and a
 * configuration that does not load still yields an object, only not marked as loaded. The
 * temporary file lives as long as the object.
 */
#include "tools/skinpackage.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "package/startupmessage.h"

namespace fs = std::filesystem;

namespace pack {

namespace {

// The smallest ELF image PackageArchive accepts: a 64-byte header without
// segments or sections, so the package starts right after it.
std::string MinimalElfHeader() {
  std::string h(64, '\0');
  h[0] = 0x7F, h[1] = 'E', h[2] = 'L', h[3] = 'F';
  h[4] = 2;  // 64-bit
  h[5] = 1;  // little-endian
  h[6] = 1;  // version
  // The field is two bytes wide in little-endian order; 64 fits into the lower one, and the zero
  // at 0x35 completes it.
  h[0x34] = 64;  // header size
  return h;
}

}  // namespace

bool CollectSkinEntries(const std::string& skinDir, std::vector<ZipEntry>& entries, std::string* error) {
  std::error_code ec;
  if (!fs::is_directory(skinDir, ec)) {
    *error = "no such folder: " + skinDir;
    return false;
  }
  const fs::path config = fs::path(skinDir) / "config";
  if (!fs::is_regular_file(config / "cg.txt", ec)) {
    *error = skinDir + " holds no config/cg.txt: a skin folder holds config/cg.txt and its pictures";
    return false;
  }
  entries.clear();
  // The error_code forms report failures through ec instead of throwing. A failed step ends the
  // loop, and the test after it tells that apart from a normal end.
  for (auto it = fs::recursive_directory_iterator(config, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    // Lexical: fs::relative would follow a link and name where it leads.
    const std::string name = "config/" + it->path().lexically_relative(config).generic_string();
    // A link may lead anywhere, outside the skin too; the package holds files only.
    if (it->is_symlink()) {
      *error = "refused: " + name + " is a symbolic link; put the file itself into the skin folder";
      return false;
    }
    // Folders are skipped, so an empty one leaves no trace in the package. The link test has to
    // come first, because this one follows links.
    if (!it->is_regular_file()) continue;
    // Checked before reading: the client would refuse it anyway, and it may be gigabytes.
    const std::uintmax_t size = it->file_size(ec);
    // ec is tested before size, which holds no usable value after a failure. The shift turns bytes
    // into MB for the message: 33554432 would read 32.
    if (ec || size > PackageArchive::kMaxEntryBytes) {
      *error = "refused: " + name + " is " + (ec ? "unreadable" : std::to_string(size) + " bytes") +
               "; the client reads no entry larger than " + std::to_string(PackageArchive::kMaxEntryBytes >> 20) +
               " MB";
      return false;
    }
    std::ifstream in(it->path(), std::ios::binary);
    if (!in) {
      *error = "cannot read " + it->path().string();
      return false;
    }
    ZipEntry entry;
    entry.name = name;
    entry.data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    entries.push_back(std::move(entry));
  }
  if (ec) {
    *error = "cannot list " + config.string() + ": " + ec.message();
    return false;
  }
  // The order in which a folder is listed is unspecified; sorting makes the package independent of
  // it. Names compare byte by byte, so config/10_n.png comes before config/2_n.png.
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  return true;
}

SkinPackage::~SkinPackage() {
  m_config.reset();  // unmaps the file before it goes
  // The name is set only for a skin folder; a packed client the user passed in is never deleted.
  if (!m_tempFile.empty()) unlink(m_tempFile.c_str());
}

std::unique_ptr<SkinPackage> SkinPackage::Open(const std::string& path, std::string* error) {
  // The constructor is private, which std::make_unique could not reach.
  std::unique_ptr<SkinPackage> skin(new SkinPackage);
  // Installed before anything is opened, so that messages from the archive, LoadIni and Parse all
  // end up in m_messages. It refers to skin and is declared after it, so it goes away first.
  app::StartupMessageCapture capture([&](std::string_view text) { skin->m_messages.emplace_back(text); });
  std::error_code ec;
  std::string packed = path;
  if (fs::is_directory(path, ec)) {
    std::vector<ZipEntry> entries;
    if (!CollectSkinEntries(path, entries, error)) return nullptr;
    char zipTemplate[] = "/tmp/clientpack-zip-XXXXXX";
    char exeTemplate[] = "/tmp/clientpack-skin-XXXXXX";
    const int zipFd = mkstemp(zipTemplate);
    const int exeFd = mkstemp(exeTemplate);
    if (zipFd >= 0) close(zipFd);
    if (exeFd >= 0) close(exeFd);
    if (zipFd < 0 || exeFd < 0) {
      *error = "cannot create a temporary file in /tmp";
      return nullptr;
    }
    // Recorded before the file is filled: from here on, every early return removes it through the
    // destructor.
    skin->m_tempFile = exeTemplate;
    bool ok = WriteZip(zipTemplate, entries, error);
    if (ok) {
      std::ifstream zip(zipTemplate, std::ios::binary);
      std::ofstream exe(exeTemplate, std::ios::binary | std::ios::trunc);
      exe << MinimalElfHeader() << zip.rdbuf();
      // The flush fails if any write before it failed, so this one test covers the header and the
      // copied zip.
      ok = bool(exe.flush());
      if (!ok) *error = std::string("cannot write ") + exeTemplate;
    }
    unlink(zipTemplate);
    if (!ok) return nullptr;
    packed = exeTemplate;
  } else if (!fs::is_regular_file(path, ec)) {
    *error = "no such file or folder: " + path;
    return nullptr;
  } else {
    skin->m_packedPath = path;
  }
  if (!skin->Archive().OpenFile(packed)) {
    *error = path + " carries no readable configuration package";
    for (const auto& m : skin->m_messages) *error += ": " + m;
    return nullptr;
  }
  std::vector<unsigned char> ini;
  // Kept before LoadIni gets to judge the text, so RawIni has the content even of a configuration
  // that is refused.
  if (skin->Archive().ReadEntry("config/cg.txt", ini)) skin->m_rawIni.assign(ini.begin(), ini.end());
  // Still a usable object: the archive is open, but Loaded() stays false. Callers that need a
  // valid configuration must ask for it.
  if (!skin->m_config->LoadIni("config/cg.txt")) return skin;
  skin->m_oversizedCount = skin->m_config->OversizedCount();
  skin->m_loaded = skin->m_config->Parse();
  return skin;
}

std::vector<std::string> SkinPackage::EntryNames() {
  std::vector<std::string> names;
  for (const auto& [name, size] : Archive().ListEntries()) names.push_back(name);
  return names;
}

}  // namespace pack
