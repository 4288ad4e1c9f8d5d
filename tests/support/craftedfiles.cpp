/*
 * Builds ZIP archives, PNG pictures and PE images in memory as byte strings. ZIP and PNG are
 * appended field by field, little-endian for ZIP and big-endian for PNG, while the PE image starts
 * zero-filled and is patched at fixed offsets. Compressed data comes from one zlib loop that pulls
 * its input from a callback, so a long run of zeros never has to exist uncompressed as a whole.
 * Zip derives sizes, checksums and offsets from the entries and lets the optional values replace
 * them. WithCertificateTable relies on the header position that Pe64 uses.
 */
#include "tests/support/craftedfiles.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace crafted {

namespace {

// Low byte first. Bits above the sixteenth are dropped, so a count of 65,537 would be written as
// 1.
void Put16(std::string& s, std::uint32_t v) {
  s += char(v & 0xFF);
  s += char((v >> 8) & 0xFF);
}
void Put32(std::string& s, std::uint32_t v) {
  Put16(s, v & 0xFFFF);
  Put16(s, v >> 16);
}
void Put32BE(std::string& s, std::uint32_t v) {
  for (int shift : {24, 16, 8, 0}) s += char((v >> shift) & 0xFF);
}

// Deflates what `feed` hands out, chunk by chunk; windowBits -15 is raw deflate, 15 zlib.
template <typename Feed>
std::string Compress(int windowBits, Feed feed) {
  z_stream z{};
  if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 9, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflateInit2 failed");
  std::string out;
  unsigned char buffer[1 << 16];
  std::string chunk;
  bool last = false;
  // `feed` replaces the chunk and returns whether more will follow. The last chunk goes in
  // together with Z_FINISH, so the stream is closed even when that chunk is empty.
  while (!last) {
    last = !feed(chunk);
    z.next_in = reinterpret_cast<Bytef*>(chunk.data());
    z.avail_in = static_cast<uInt>(chunk.size());
    // A completely filled buffer may mean that deflate has more output waiting, so it is called
    // again until some room is left over.
    do {
      z.next_out = buffer;
      z.avail_out = sizeof buffer;
      deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
      out.append(reinterpret_cast<char*>(buffer), sizeof buffer - z.avail_out);
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  return out;
}

std::string CompressOnce(int windowBits, const std::string& data) {
  return Compress(windowBits, [&](std::string& chunk) {
    chunk = data;
    return false;  // all of it at once
  });
}

// Feeds at most 1 MiB at a time: a count of 2,500,000 becomes blocks of 1,048,576, 1,048,576 and
// 402,848 bytes. A count of 0 still feeds one empty chunk and gives a complete stream.
std::string Zeros(int windowBits, std::uint64_t count, std::uint32_t* crc) {
  const std::string block(1 << 20, '\0');
  std::uint64_t left = count;
  uLong sum = crc32(0, nullptr, 0);
  return Compress(windowBits, [&](std::string& chunk) {
    const std::uint64_t n = std::min<std::uint64_t>(left, block.size());
    chunk.assign(block, 0, static_cast<std::size_t>(n));
    sum = crc32(sum, reinterpret_cast<const Bytef*>(chunk.data()), static_cast<uInt>(n));
    left -= n;
    if (crc) *crc = static_cast<std::uint32_t>(sum);
    return left > 0;
  });
}

// The length counts the data alone, but the CRC covers type and data: IEND has length 0 and a CRC
// over its four type bytes.
void Chunk(std::string& png, const char* type, const std::string& data) {
  Put32BE(png, static_cast<std::uint32_t>(data.size()));
  const std::string body = std::string(type, 4) + data;
  png += body;
  Put32BE(png, Crc32(body));
}

}  // namespace

std::string RawDeflate(const std::string& data) { return CompressOnce(-15, data); }
std::string ZlibStream(const std::string& data) { return CompressOnce(15, data); }
std::string ZlibZeros(std::uint64_t count) { return Zeros(15, count, nullptr); }
std::string RawDeflateZeros(std::uint64_t count, std::uint32_t* crc) { return Zeros(-15, count, crc); }

std::uint32_t Crc32(const std::string& data) {
  return static_cast<std::uint32_t>(
      crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

std::string Zip(const std::vector<ZipEntry>& entries, const ZipLies& lies, const std::string& comment) {
  std::string body, directory;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const ZipEntry& e = entries[i];
    // With a payload, `deflate` only selects the method field. The CRC and size below still come
    // from `data` unless they are set, so a truthful payload entry needs both.
    const std::string stored = e.payload ? *e.payload : e.deflate ? RawDeflate(e.data) : e.data;
    const std::uint32_t crc = e.crc ? *e.crc : Crc32(e.data);
    const std::uint32_t size = e.size ? *e.size : static_cast<std::uint32_t>(e.data.size());
    const std::uint32_t csize = e.compressedSize ? *e.compressedSize : static_cast<std::uint32_t>(stored.size());
    const std::uint32_t method = e.deflate ? 8 : 0;
    // Must be read before this entry's header is appended. A first entry with a one-letter name
    // and 5 stored bytes takes 30 + 1 + 5 bytes, so the second starts at 36.
    std::uint32_t offset = static_cast<std::uint32_t>(body.size());
    if (i == 0 && lies.localOffsetOf0) offset = *lies.localOffsetOf0;

    Put32(body, 0x04034b50);
    Put16(body, 20);
    Put16(body, 0);
    Put16(body, method);
    Put16(body, 0);
    Put16(body, 0x21);  // 1980-01-01
    Put32(body, crc);
    Put32(body, csize);
    Put32(body, size);
    Put16(body, static_cast<std::uint32_t>(e.name.size()));
    Put16(body, 0);
    body += e.name;
    body += stored;

    Put32(directory, 0x02014b50);
    Put16(directory, 20);
    Put16(directory, 20);
    Put16(directory, 0);
    Put16(directory, method);
    Put16(directory, 0);
    Put16(directory, 0x21);
    Put32(directory, crc);
    Put32(directory, csize);
    Put32(directory, size);
    Put16(directory, static_cast<std::uint32_t>(e.name.size()));
    Put16(directory, 0);
    Put16(directory, 0);
    Put16(directory, 0);
    Put16(directory, 0);
    Put32(directory, 0);
    Put32(directory, offset);
    directory += e.name;
  }
  std::string zip = body + directory;
  const std::uint32_t count = lies.entryCount ? *lies.entryCount : static_cast<std::uint32_t>(entries.size());
  Put32(zip, 0x06054b50);
  Put16(zip, 0);
  Put16(zip, 0);
  Put16(zip, count);
  Put16(zip, count);
  Put32(zip, static_cast<std::uint32_t>(directory.size()));
  Put32(zip, lies.centralOffset ? *lies.centralOffset : static_cast<std::uint32_t>(body.size()));
  Put16(zip, static_cast<std::uint32_t>(comment.size()));
  return zip + comment;
}

std::string Png(std::uint32_t width, std::uint32_t height, int colorType, int depth, bool zeros) {
  const int channels = colorType == 6 ? 4 : colorType == 2 ? 3 : 1;
  // Rounds up to whole bytes: 10 grey pixels at depth 1 take (10 + 7) / 8 = 2 bytes.
  const std::uint64_t rowBytes = (std::uint64_t(width) * channels * depth + 7) / 8;
  std::string png = "\x89PNG\r\n\x1a\n";
  std::string header;
  Put32BE(header, width);
  Put32BE(header, height);
  header += char(depth);
  header += char(colorType);
  header += std::string(3, '\0');  // deflate, adaptive filters, no interlace
  Chunk(png, "IHDR", header);
  if (colorType == 3) {
    std::string palette;
    for (int i = 0; i < 256; ++i) palette += {char(i), char(255 - i), char(i * 7)};
    Chunk(png, "PLTE", palette);
  }
  if (zeros) {
    // The filter byte ahead of each row is 0 as well, so the image data is a single run: 100 x 10
    // RGBA at depth 8 is 10 * 401 = 4010 zeros.
    Chunk(png, "IDAT", ZlibZeros(std::uint64_t(height) * (rowBytes + 1)));
  } else {
    std::string raw;
    raw.reserve(static_cast<std::size_t>(height * (rowBytes + 1)));
    for (std::uint32_t y = 0; y < height; ++y) {
      raw += '\0';  // no filter
      for (std::uint64_t x = 0; x < rowBytes; ++x) raw += char((x * 7 + y * 13) & 0xFF);
    }
    Chunk(png, "IDAT", ZlibStream(raw));
  }
  Chunk(png, "IEND", "");
  return png;
}

namespace {
void Set32(std::string& s, size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
void Set16(std::string& s, size_t at, std::uint16_t v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>(v >> 8);
}
// File offset of the PE signature. WithCertificateTable assumes it instead of reading the field at
// 0x3C, so it needs an image with this layout.
constexpr std::uint32_t kPeHeader = 0x80;
}  // namespace

std::string Pe64(bool stripped) {
  std::string pe(kPe64End, '\0');
  pe[0] = 'M';
  pe[1] = 'Z';
  const std::uint32_t e = kPeHeader;
  Set32(pe, 0x3C, e);
  std::memcpy(&pe[e], "PE\0\0", 4);
  Set16(pe, e + 6, 2);
  Set32(pe, e + 12, stripped ? 0 : kPe64SectionsEnd);  // PointerToSymbolTable
  Set32(pe, e + 16, stripped ? 0 : 3);                 // NumberOfSymbols
  Set16(pe, e + 20, 240);                              // SizeOfOptionalHeader
  Set16(pe, e + 24, 0x20B);                            // PE32+
  Set32(pe, e + 24 + 60, 0x200);                       // SizeOfHeaders
  Set32(pe, e + 24 + 108, 16);                         // NumberOfRvaAndSizes
  // The first table entry ends last, at 0x400 + 0x200 = 0x600, so a reader has to take the largest
  // end and not that of the final entry.
  const std::uint32_t raw[2][2] = {{0x400, 0x200}, {0x200, 0x200}};  // pointer, size; not in file order
  for (int i = 0; i < 2; ++i) {
    const size_t h = e + 24 + 240 + i * 40;
    Set32(pe, h + 16, raw[i][1]);
    Set32(pe, h + 20, raw[i][0]);
  }
  if (stripped) return pe.substr(0, kPe64SectionsEnd);
  // The string table follows the symbols at 0x600 + 54 = 0x636 and begins with its own size, these
  // four bytes included: 0x656 - 0x636 = 32.
  Set32(pe, kPe64SectionsEnd + 3 * 18, kPe64End - (kPe64SectionsEnd + 3 * 18));
  return pe;
}

std::string WithCertificateTable(std::string file, std::uint32_t tableSize) {
  file.resize((file.size() + 7) / 8 * 8, '\0');
  // Entry 4 of the data directories, 8 bytes each. Unlike the others it holds a file offset, which
  // is why the padded file size can be stored directly.
  const std::uint32_t security = kPeHeader + 24 + 112 + 4 * 8;
  Set32(file, security, static_cast<std::uint32_t>(file.size()));
  Set32(file, security + 4, tableSize);
  std::string table(tableSize, '\x5A');
  // Needs a `tableSize` of at least 4, the bytes written here.
  Set32(table, 0, tableSize);  // WIN_CERTIFICATE.dwLength
  return file + table;
}

}  // namespace crafted
