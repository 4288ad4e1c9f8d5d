/*
 * Builds a zip from entries in memory and joins it to a client executable. WriteZip creates the
 * package file; AppendPackage then cuts the client back to its bare image, adds the package and
 * moves the result into place under its final name. Both return false with a message on failure,
 * and the output path is replaced only when the new file is complete.
 */
#include "tools/zipwriter.h"

#include <minizip/zip.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>

#include "package/packagearchive.h"
#include "tools/clientimage.h"

namespace pack {

namespace {
// Always false, so it can serve as a return value or be assigned to ok; callers may pass a null
// error.
bool Fail(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

bool ReadFile(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}
}  // namespace

bool WriteZip(const std::string& path, const std::vector<ZipEntry>& entries, std::string* error) {
  zipFile zf = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  if (!zf) return Fail(error, "cannot create " + path + ": " + std::strerror(errno));
  bool ok = true;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  for (const ZipEntry& e : entries) {
    // Zeroed so that dosDate stays 0, which makes minizip take the time from tmz_date. All entries
    // get the time of packing, not that of their files.
    zip_fileinfo info{};
    info.tmz_date.tm_sec = static_cast<uInt>(local.tm_sec);
    info.tmz_date.tm_min = static_cast<uInt>(local.tm_min);
    info.tmz_date.tm_hour = static_cast<uInt>(local.tm_hour);
    info.tmz_date.tm_mday = static_cast<uInt>(local.tm_mday);
    info.tmz_date.tm_mon = static_cast<uInt>(local.tm_mon);
    // std::tm counts years from 1900, so 124 becomes 2024. The month needs no change, as both
    // sides count from 0.
    info.tmz_date.tm_year = static_cast<uInt>(local.tm_year + 1900);
    // The writer takes 32-bit lengths; a cut entry would pass for a whole one.
    if (e.data.size() > 0xFFFFFFFFu) {
      ok = Fail(error, "cannot write entry " + e.name + ": larger than 4 GiB");
      break;
    }
    // Method 0 stores the bytes uncompressed.
    const int method = e.deflate ? Z_DEFLATED : 0;
    const int level = e.deflate ? Z_BEST_COMPRESSION : 0;
    // The steps run in this order and stop at the first failure. An empty file skips the write but
    // is still opened and closed, so it remains in the package as an entry of length 0.
    if (zipOpenNewFileInZip64(zf, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, method, level, 0) !=
            ZIP_OK ||
        (!e.data.empty() && zipWriteInFileInZip(zf, e.data.data(), static_cast<unsigned>(e.data.size())) != ZIP_OK) ||
        zipCloseFileInZip(zf) != ZIP_OK) {
      ok = Fail(error, "cannot write entry " + e.name + " to " + path);
      break;
    }
  }
  // zipClose stands first in the condition so that it runs after a failed entry too and releases
  // the handle. Testing ok second keeps the message of the first failure.
  if (zipClose(zf, nullptr) != ZIP_OK && ok) ok = Fail(error, "cannot finish " + path);
  return ok;
}

bool AppendPackage(const std::string& client, const std::string& zipPath, const std::string& output,
                   std::string* error, std::string* note) {
  std::string image, zip;
  if (!ReadFile(client, image)) return Fail(error, "cannot read the client " + client);
  if (!ReadFile(zipPath, zip)) return Fail(error, "cannot read " + zipPath);
  const ClientKind kind = KindOf(image);
  if (kind == ClientKind::kUnknown)
    return Fail(error, client + " is not a client executable: an ELF executable (Launcher) or a Windows one "
                                "(Launcher.exe) was expected");
  // The end of the image follows from its headers, not from the file's length, which may include
  // an older package.
  const auto end = PackageArchive::ImageEnd(reinterpret_cast<const unsigned char*>(image.data()), image.size());
  if (!end || *end > image.size()) return Fail(error, client + " is not a client executable: its headers are damaged");
  // A client that carries a package already gets the new one in its place;
  // a signature lies behind the image (and its package) and goes with it.
  image.resize(static_cast<size_t>(*end));
  if (const auto signature = kind == ClientKind::kWindows ? CertificateTableOf(image) : std::nullopt) {
    // A signature covers the file as it was signed: the directory entry
    // would name bytes of the package now. The copy is unsigned.
    std::fill_n(image.begin() + static_cast<std::ptrdiff_t>(signature->entryAt), 8, '\0');
    if (note) *note = client + " is signed; its signature cannot cover the package and is left out: sign " + output;
  }

  struct stat st {};
  if (stat(client.c_str(), &st) != 0) return Fail(error, "cannot read the client " + client);

  // In the same folder as the output, hence on the same file system, so rename can swap it in as
  // one step. Since the client is already in memory, output may even be the client's own path.
  const std::string temp = output + ".part";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return Fail(error, "cannot create " + temp + ": " + std::strerror(errno));
    out.write(image.data(), static_cast<std::streamsize>(image.size()));
    out.write(zip.data(), static_cast<std::streamsize>(zip.size()));
    // Closed before the test because the last buffered bytes are written only here, and a full
    // disk may show no earlier.
    out.close();
    if (!out) {
      std::remove(temp.c_str());
      return Fail(error, "cannot write " + temp);
    }
  }
  // A newly created file is not executable, so the client's mode is carried over. The mask drops
  // the file type: 0100755 becomes 0755. This precedes the rename, so the final name never shows a
  // file with the wrong mode.
  if (chmod(temp.c_str(), st.st_mode & 07777) != 0 || rename(temp.c_str(), output.c_str()) != 0) {
    // Copied first, because std::remove may overwrite errno.
    const std::string why = std::strerror(errno);
    std::remove(temp.c_str());
    return Fail(error, "cannot create " + output + ": " + why);
  }
  return true;
}

}  // namespace pack
