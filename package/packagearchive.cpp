#include "package/packagearchive.h"

#include <minizip/unzip.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "package/startupmessage.h"

namespace {

// ---- reading integers out of the image without leaving it ----------------

struct Reader {
  const unsigned char* data;
  std::uint64_t size;
  bool bigEndian = false;

  bool Fits(std::uint64_t offset, std::uint64_t length) const {
    return offset <= size && length <= size - offset;
  }
  std::optional<std::uint64_t> Get(std::uint64_t offset, int bytes) const {
    if (!Fits(offset, static_cast<std::uint64_t>(bytes))) return std::nullopt;
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) {
      const int shift = bigEndian ? 8 * (bytes - 1 - i) : 8 * i;
      v |= std::uint64_t(data[offset + i]) << shift;
    }
    return v;
  }
};

// a + b, or nullopt when it does not fit in 64 bits.
std::optional<std::uint64_t> Add(std::uint64_t a, std::uint64_t b) {
  if (b > UINT64_MAX - a) return std::nullopt;
  return a + b;
}

std::optional<std::uint64_t> ElfImageEnd(const Reader& r0) {
  Reader r = r0;
  auto cls = r.Get(4, 1);
  auto enc = r.Get(5, 1);
  if (!cls || !enc || (*cls != 1 && *cls != 2) || (*enc != 1 && *enc != 2)) return std::nullopt;
  r.bigEndian = *enc == 2;
  const bool is64 = *cls == 2;
  const int word = is64 ? 8 : 4;

  auto phoff = r.Get(is64 ? 0x20 : 0x1C, word);
  auto shoff = r.Get(is64 ? 0x28 : 0x20, word);
  auto ehsize = r.Get(is64 ? 0x34 : 0x28, 2);
  auto phentsize = r.Get(is64 ? 0x36 : 0x2A, 2);
  auto phnum = r.Get(is64 ? 0x38 : 0x2C, 2);
  auto shentsize = r.Get(is64 ? 0x3A : 0x2E, 2);
  auto shnum = r.Get(is64 ? 0x3C : 0x30, 2);
  if (!phoff || !shoff || !ehsize || !phentsize || !phnum || !shentsize || !shnum) return std::nullopt;

  std::uint64_t end = *ehsize;
  const std::uint64_t minPh = is64 ? 0x38 : 0x20;
  const std::uint64_t minSh = is64 ? 0x40 : 0x28;

  if (*phnum > 0) {
    if (*phentsize < minPh) return std::nullopt;
    const std::uint64_t tableSize = *phnum * *phentsize;
    if (!r.Fits(*phoff, tableSize)) return std::nullopt;
    end = std::max(end, *phoff + tableSize);
    for (std::uint64_t i = 0; i < *phnum; ++i) {
      const std::uint64_t h = *phoff + i * *phentsize;
      auto offset = r.Get(h + (is64 ? 0x08 : 0x04), word);
      auto filesz = r.Get(h + (is64 ? 0x20 : 0x10), word);
      auto segEnd = Add(*offset, *filesz);
      if (!segEnd) return std::nullopt;
      if (*filesz > 0) end = std::max(end, *segEnd);
    }
  }

  std::uint64_t sectionCount = *shnum;
  if (*shoff != 0) {
    if (*shentsize < minSh) return std::nullopt;
    if (sectionCount == 0) {
      // More sections than the header field holds: the count is in section 0.
      auto count = r.Get(*shoff + (is64 ? 0x20 : 0x14), word);
      if (!count) return std::nullopt;
      sectionCount = *count;
    }
    if (sectionCount > r.size / *shentsize) return std::nullopt;
    const std::uint64_t tableSize = sectionCount * *shentsize;
    if (!r.Fits(*shoff, tableSize)) return std::nullopt;
    end = std::max(end, *shoff + tableSize);
    for (std::uint64_t i = 0; i < sectionCount; ++i) {
      const std::uint64_t h = *shoff + i * *shentsize;
      auto type = r.Get(h + 4, 4);
      auto offset = r.Get(h + (is64 ? 0x18 : 0x10), word);
      auto size = r.Get(h + (is64 ? 0x20 : 0x14), word);
      constexpr std::uint64_t kNoBits = 8;  // occupies no file space
      if (*type == kNoBits || *size == 0) continue;
      auto secEnd = Add(*offset, *size);
      if (!secEnd) return std::nullopt;
      end = std::max(end, *secEnd);
    }
  }
  return end;
}

// 64-bit images (PE32+), as the Windows build makes them: the optional
// header's own size places the section table, and the image ends where the
// last of its parts does, whichever order the linker wrote them in. An
// unstripped image keeps a COFF symbol table, and the string table behind
// it, after the last section.
std::optional<std::uint64_t> Pe64ImageEnd(const Reader& r, std::uint64_t e) {
  auto sections = r.Get(e + 6, 2);
  auto symbols = r.Get(e + 12, 4);
  auto symbolCount = r.Get(e + 16, 4);
  auto optionalSize = r.Get(e + 20, 2);
  auto headersSize = r.Get(e + 24 + 60, 4);  // SizeOfHeaders
  if (!sections || !symbols || !symbolCount || !optionalSize || !headersSize) return std::nullopt;
  std::uint64_t end = *headersSize;
  const std::uint64_t table = e + 24 + *optionalSize;
  if (!r.Fits(table, *sections * 40)) return std::nullopt;
  for (std::uint64_t i = 0; i < *sections; ++i) {
    const std::uint64_t h = table + i * 40;
    const std::uint64_t rawSize = *r.Get(h + 16, 4);
    const std::uint64_t rawPointer = *r.Get(h + 20, 4);
    if (rawSize > 0) end = std::max(end, rawPointer + rawSize);
  }
  if (*symbols != 0) {
    constexpr std::uint64_t kSymbolSize = 18;
    const std::uint64_t strings = *symbols + *symbolCount * kSymbolSize;
    auto stringsSize = r.Get(strings, 4);  // counts its own four bytes
    if (!stringsSize) return std::nullopt;
    end = std::max(end, strings + std::max<std::uint64_t>(*stringsSize, 4));
  }
  return end;
}

// The 32-bit PE rule: the end of the raw data of the last section in the
// section table. The optional header is taken to have its standard size and
// no signature is checked, so any image built that way is found.
std::optional<std::uint64_t> PeImageEnd(const Reader& r) {
  auto e = r.Get(0x3C, 4);
  if (!e) return std::nullopt;
  constexpr std::uint64_t kPe32Plus = 0x20B;
  if (r.Fits(*e, 4) && std::memcmp(r.data + *e, "PE\0\0", 4) == 0 && r.Get(*e + 24, 2) == kPe32Plus)
    return Pe64ImageEnd(r, *e);
  auto n = r.Get(*e + 6, 2);
  if (!n) return std::nullopt;
  const std::int64_t header = static_cast<std::int64_t>(*e) + 248 + (static_cast<std::int64_t>(*n) - 1) * 40;
  if (header < 0) return std::nullopt;
  auto sizeOfRawData = r.Get(static_cast<std::uint64_t>(header) + 16, 4);
  auto pointerToRawData = r.Get(static_cast<std::uint64_t>(header) + 20, 4);
  if (!sizeOfRawData || !pointerToRawData) return std::nullopt;
  return *pointerToRawData + *sizeOfRawData;
}

// ---- the ZIP's end record ---------------------------------------------------

// Offset just past the end-of-central-directory record of the ZIP that ends
// `data`. The record is 22 bytes and a comment of up to 65,535 bytes follows
// it, so it is looked for that far back. A record whose comment ends exactly
// at the end wins, the last one if several do (a comment may hold the
// signature); otherwise the last record whose comment fits (bytes after the
// archive). nullopt when there is none.
const unsigned char* LastByte(const unsigned char* data, unsigned char byte, std::uint64_t size) {
#ifdef __GLIBC__
  return static_cast<const unsigned char*>(memrchr(data, byte, size));
#else
  for (std::uint64_t i = size; i-- > 0;)
    if (data[i] == byte) return data + i;
  return nullptr;
#endif
}

std::optional<std::uint64_t> EndRecordEnd(const unsigned char* data, std::uint64_t size) {
  constexpr std::uint64_t kRecord = 22, kMaxComment = 0xFFFF;
  if (size < kRecord) return std::nullopt;
  const std::uint64_t lowest = size > kRecord + kMaxComment ? size - kRecord - kMaxComment : 0;
  std::optional<std::uint64_t> fits;
  // From the back, one 'P' at a time: memrchr skips the bytes between.
  for (std::uint64_t end = size - kRecord + 1; end > lowest;) {
    const unsigned char* found = LastByte(data + lowest, 'P', end - lowest);
    if (!found) break;
    const std::uint64_t at = static_cast<std::uint64_t>(found - data);
    end = at;
    if (std::memcmp(data + at + 1, "K\5\6", 3) != 0) continue;
    const std::uint64_t commentEnd = at + kRecord + (data[at + 20] | std::uint64_t(data[at + 21]) << 8);
    if (commentEnd == size) return at + kRecord;
    if (commentEnd < size && !fits) fits = at + kRecord;
  }
  return fits;
}

// ---- minizip over a memory range -------------------------------------------

struct MemoryRange {
  const unsigned char* base;
  std::uint64_t size;
};

struct MemoryCursor {
  MemoryRange range;
  std::uint64_t pos = 0;
};

voidpf ZCALLBACK MemOpen(voidpf opaque, const void*, int) {
  return new (std::nothrow) MemoryCursor{*static_cast<MemoryRange*>(opaque)};
}

uLong ZCALLBACK MemRead(voidpf, voidpf stream, void* buf, uLong size) {
  auto* c = static_cast<MemoryCursor*>(stream);
  const std::uint64_t left = c->range.size - c->pos;
  const std::uint64_t n = size < left ? size : left;
  std::memcpy(buf, c->range.base + c->pos, n);
  c->pos += n;
  return static_cast<uLong>(n);
}

uLong ZCALLBACK MemWrite(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T ZCALLBACK MemTell(voidpf, voidpf stream) { return static_cast<MemoryCursor*>(stream)->pos; }

long ZCALLBACK MemSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  auto* c = static_cast<MemoryCursor*>(stream);
  std::uint64_t base = 0;
  switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET: base = 0; break;
    case ZLIB_FILEFUNC_SEEK_CUR: base = c->pos; break;
    case ZLIB_FILEFUNC_SEEK_END: base = c->range.size; break;
    default: return -1;
  }
  auto target = Add(base, offset);
  if (!target || *target > c->range.size) return -1;
  c->pos = *target;
  return 0;
}

int ZCALLBACK MemClose(voidpf, voidpf stream) {
  delete static_cast<MemoryCursor*>(stream);
  return 0;
}

int ZCALLBACK MemError(voidpf, voidpf) { return 0; }

}  // namespace

std::optional<std::uint64_t> PackageArchive::ImageEnd(const unsigned char* data, std::size_t size) {
  Reader r{data, size};
  if (size >= 4 && std::memcmp(data, "\x7F" "ELF", 4) == 0) return ElfImageEnd(r);
  return PeImageEnd(r);
}

PackageArchive::~PackageArchive() {
  if (m_zip) unzClose(static_cast<unzFile>(m_zip));
  delete static_cast<MemoryRange*>(m_stream);
}

bool PackageArchive::OpenSelf() { return OpenPath(std::string(), true); }

bool PackageArchive::OpenFile(const std::string& path) { return OpenPath(path, true); }

bool PackageArchive::OpenFileQuietly(const std::string& path) { return OpenPath(path, false); }

// An empty `path` opens the running executable.
bool PackageArchive::OpenPath(const std::string& path, bool report) {
  if (m_opened) return false;  // opened once per object
  m_opened = true;
  auto log = [report](const std::string& text) {
    if (report) app::LogStartupFailure(text);
  };
  auto show = [report](const std::string& text) {
    if (report) app::ReportStartupFailure(text);
  };
  const std::string name = path.empty() ? std::string("the running executable") : path;
  switch (path.empty() ? m_file.OpenSelf() : m_file.Open(path)) {
    case fw::MappedFile::Status::kOk:
      break;
    case fw::MappedFile::Status::kCannotOpen:
      log("cannot open the executable " + name);
      return false;
    case fw::MappedFile::Status::kNotAFile:
      log("cannot read the executable " + name);
      return false;
    case fw::MappedFile::Status::kEmpty:
    case fw::MappedFile::Status::kCannotMap:
      show("CreateMapFile fail");
      return false;
  }
  m_view = m_file.Data();
  m_size = m_file.Size();
  return OpenView(report);
}

bool PackageArchive::OpenMemory(const unsigned char* data, std::size_t size) {
  if (m_opened) return false;  // opened once per object
  m_opened = true;
  m_view = data;
  m_size = size;
  return OpenView(true);
}

bool PackageArchive::OpenView(bool report) {
  auto show = [report](const std::string& text) {
    if (report) app::ReportStartupFailure(text);
  };
  const unsigned char* view = m_view;
  const std::size_t size = m_size;
  const auto imageEnd = ImageEnd(view, size);
  if (!imageEnd || *imageEnd >= size) {
    show("没有附加配置文件,请打包配置文件");
    return false;
  }

  // The reader looks for the end record only 64 KiB back from the end of
  // what it is given, short of a record with the longest comment: it is
  // given the archive up to its end record, the comment left out.
  const unsigned char* package = view + *imageEnd;
  const auto zipEnd = EndRecordEnd(package, size - *imageEnd);
  if (!zipEnd) {
    show("OpenZip失败");
    return false;
  }
  auto* range = new MemoryRange{package, *zipEnd};
  m_stream = range;
  zlib_filefunc64_def io{};
  io.zopen64_file = MemOpen;
  io.zread_file = MemRead;
  io.zwrite_file = MemWrite;
  io.ztell64_file = MemTell;
  io.zseek64_file = MemSeek;
  io.zclose_file = MemClose;
  io.zerror_file = MemError;
  io.opaque = range;
  m_zip = unzOpen2_64("package", &io);
  if (!m_zip) {
    show("OpenZip失败");
    return false;
  }
  return true;
}

bool PackageArchive::FindEntry(std::string_view name, EntryInfo* info) {
  if (!m_zip) return false;
  // The reader's name limit; longer names never match.
  if (name.size() >= 256 || name.find('\0') != std::string_view::npos) return false;
  const std::string key(name);
  auto zip = static_cast<unzFile>(m_zip);
  if (unzLocateFile(zip, key.c_str(), 1 /* case-sensitive */) != UNZ_OK) return false;
  unz_file_info64 fileInfo{};
  if (unzGetCurrentFileInfo64(zip, &fileInfo, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return false;
  if (info) {
    unz64_file_pos pos{};
    unzGetFilePos64(zip, &pos);
    info->index = static_cast<long>(pos.num_of_file);
    info->size = fileInfo.uncompressed_size;
  }
  return true;
}

bool PackageArchive::ReadEntry(std::string_view name, std::vector<unsigned char>& out) {
  return ReadEntry(name, out, kMaxEntryBytes) == ReadStatus::kOk;
}

PackageArchive::ReadStatus PackageArchive::ReadEntry(std::string_view name, std::vector<unsigned char>& out,
                                                     std::uint64_t limit) {
  EntryInfo info;
  if (!FindEntry(name, &info)) return ReadStatus::kMissing;
  if (info.size > limit) return ReadStatus::kTooLarge;
  auto zip = static_cast<unzFile>(m_zip);
  if (unzOpenCurrentFile(zip) != UNZ_OK) return ReadStatus::kDamaged;
  // The declared size is only a hint: the buffer grows with what really
  // comes out, and reading stops at whichever bound comes first.
  std::vector<unsigned char> buffer;
  ReadStatus status = ReadStatus::kOk;
  try {
    buffer.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(info.size, 1u << 20)));
    unsigned char chunk[1 << 16];
    while (true) {
      const int read = unzReadCurrentFile(zip, chunk, sizeof chunk);
      if (read < 0) {
        status = ReadStatus::kDamaged;
        break;
      }
      if (read == 0) break;
      if (buffer.size() + static_cast<std::size_t>(read) > limit) {
        status = ReadStatus::kTooLarge;
        break;
      }
      buffer.insert(buffer.end(), chunk, chunk + read);
    }
  } catch (const std::bad_alloc&) {
    status = ReadStatus::kTooLarge;
  }
  // Damaged data must not pass for the entry: a checksum mismatch or a
  // length other than the declared one fails.
  const int closed = unzCloseCurrentFile(zip);
  if (status != ReadStatus::kOk) return status;
  if (buffer.size() != info.size || closed == UNZ_CRCERROR) return ReadStatus::kDamaged;
  out = std::move(buffer);
  return ReadStatus::kOk;
}

std::string PackageArchive::TooLargeText(std::string_view name, std::uint64_t limit) {
  const std::string amount = limit % (1u << 20) == 0 ? std::to_string(limit >> 20) + " MB"
                                                      : std::to_string(limit) + " 字节";
  return std::string(name) + " 解压后超过上限 " + amount;
}

std::vector<std::pair<std::string, std::uint64_t>> PackageArchive::ListEntries() {
  std::vector<std::pair<std::string, std::uint64_t>> entries;
  if (!m_zip) return entries;
  auto zip = static_cast<unzFile>(m_zip);
  for (int rc = unzGoToFirstFile(zip); rc == UNZ_OK; rc = unzGoToNextFile(zip)) {
    char name[512];
    unz_file_info64 fileInfo{};
    if (unzGetCurrentFileInfo64(zip, &fileInfo, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK) break;
    entries.emplace_back(name, fileInfo.uncompressed_size);
  }
  return entries;
}
