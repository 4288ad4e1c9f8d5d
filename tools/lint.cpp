/*
 * Checks a skin against what the client will make of it and collects the problems as errors and
 * warnings. Run goes from the outside in: the packed file's signature, the encoding of cg.txt, its
 * raw texts and numbers, and then the checks on the parsed configuration, which are reached only
 * if it loaded. The checks share one findings list and a set of used entries. Picture fills that
 * set, so the search for unused files has to come last.
 */
#include "tools/lint.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>

#include "game/framelogic.h"
#include "platform/bitmap.h"
#include "platform/utf8.h"
#include "tools/clientimage.h"
#include "ui/webaddress.h"
#include "update/signature.h"

namespace fs = std::filesystem;

namespace pack {

namespace {

using Ini = LauncherConfig::Ini;

// Builds the 1-based names that sections carry: N("link", 3) gives "link3". Callers with a vector
// index pass i + 1.
std::string N(const char* prefix, std::size_t n) { return prefix + std::to_string(n); }

// The size test comes first, so the comparison does not read past the end of a short file.
bool IsPng(const std::vector<unsigned char>& d) {
  static const unsigned char kSig[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  return d.size() >= 8 && std::equal(kSig, kSig + 8, d.begin());
}

// Where the first byte that GBK cannot hold sits, or npos.
std::size_t InvalidGbkAt(const std::string& s) {
  // Walks characters, not bytes: ASCII takes one step, a lead byte from 0x81 to 0xFE takes its
  // trail byte with it. For a bad pair the position returned is that of the lead byte.
  for (std::size_t i = 0; i < s.size(); ++i) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) continue;
    // A lead byte at the very end has no trail byte, as when a text was cut in the middle of a
    // character.
    if (b == 0x80 || b == 0xFF || i + 1 >= s.size()) return i;
    const unsigned char t = static_cast<unsigned char>(s[i + 1]);
    if (t < 0x40 || t == 0x7F || t == 0xFF) return i;
    // Skips the trail byte, which may itself lie in the ASCII range and must not be judged as a
    // character of its own.
    ++i;
  }
  return std::string::npos;
}

// Valid UTF-8 with at least one multi-byte character: most likely saved in
// the wrong encoding, even where the bytes happen to pair up as GBK.
bool LooksLikeUtf8(const std::string& s) {
  return fw::utf8::IsValid(s) &&
         std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// The casts matter: GBK bytes can be negative as plain char, and std::isspace is undefined for
// such values.
std::string Trim(std::string s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
  std::size_t i = 0;
  while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
  return s.substr(i);
}

bool IsInteger(const std::string& raw) {
  const std::string s = Trim(raw);
  std::size_t i = (!s.empty() && (s[0] == '+' || s[0] == '-')) ? 1 : 0;
  // At least one digit must follow the sign. The cap of ten digits keeps std::stoll from throwing
  // for an out-of-range number.
  if (i >= s.size() || s.size() - i > 10) return false;
  for (std::size_t k = i; k < s.size(); ++k) {
    if (!std::isdigit(static_cast<unsigned char>(s[k]))) return false;
  }
  const long long v = std::stoll(s);
  // Ten digits can still exceed an int: "3000000000" gets this far and is refused here.
  return v >= INT_MIN && v <= INT_MAX;
}

using site::IsWebAddress;

// The number of a numbered section ("link12" with prefix "link" gives 12), or 0.
int SectionNumber(const std::string& section, std::string_view prefix) {
  const std::size_t n = prefix.size();
  // The bare prefix without a number gives 0, and letter case is ignored, so "Link12" counts as
  // "link12".
  if (section.size() <= n || strncasecmp(section.c_str(), prefix.data(), n) != 0) return 0;
  int v = 0;
  for (std::size_t i = n; i < section.size(); ++i) {
    // Testing v before it grows keeps the arithmetic far from overflow: the largest v let through
    // is 100000, which becomes at most 1000009.
    if (!std::isdigit(static_cast<unsigned char>(section[i])) || v > 100000) return 0;
    v = v * 10 + (section[i] - '0');
  }
  // A leading zero is refused because the numbered names are built without one: "link01" is not
  // the section "link1".
  return section[n] == '0' ? 0 : v;
}

// Good for a single Run, which moves the findings out. It keeps references to the skin and its
// ini, so the skin must outlive it.
class Linter {
 public:
  explicit Linter(SkinPackage& skin) : m_skin(skin), m_ini(skin.Config().GetIni()) {}

  std::vector<Finding> Run();

 private:
  void Error(const std::string& where, const std::string& problem) { m_out.push_back({true, where, problem}); }
  void Warn(const std::string& where, const std::string& problem) { m_out.push_back({false, where, problem}); }
  // Gives nullptr for an absent key, which lets callers tell it from a key with an empty value;
  // Set treats both as not set.
  const char* Raw(const std::string& section, const char* key) const {
    return m_ini.GetValue(section.c_str(), key, nullptr);
  }
  // The schema's keys that apply to `section`, each with its name there
  // (name1 … nameN for a numbered key).
  std::vector<std::pair<const cfg::Key*, std::string>> KeysOf(const std::string& section) const;
  bool Set(const std::string& section, const char* key) const {
    const char* v = Raw(section, key);
    return v && *v;
  }
  // Copies the names into strings of its own, so callers can loop over them while making other ini
  // lookups.
  std::vector<std::string> Sections() const {
    Ini::TNamesDepend names;
    m_ini.GetAllSections(names);
    std::vector<std::string> out;
    for (const auto& n : names) out.emplace_back(n.pItem);
    return out;
  }
  // Decoded package picture; records a finding under `where` when it is missing or no PNG.
  fw::BitmapPtr Picture(const std::string& entry, const std::string& where, const std::string& why);

  void CheckSignature();
  void CheckFileEncoding(const std::string& text, bool mark);
  void CheckTexts();
  void CheckNumbers();
  void CheckCounts();
  void CheckLauncher();
  void CheckSheet();
  void CheckShortcuts();
  void CheckAddresses();
  void CheckUpdate();
  void CheckUnusedFiles();

  SkinPackage& m_skin;
  const Ini& m_ini;
  std::vector<Finding> m_out;
  // Entries the client is known to use. cg.txt is listed from the start because it does not pass
  // through Picture.
  std::set<std::string> m_used{"config/cg.txt"};
  // Set by CheckFileEncoding and read by CheckTexts, so the two must run in that order.
  bool m_utf8File = false;
};

std::vector<std::pair<const cfg::Key*, std::string>> Linter::KeysOf(const std::string& section) const {
  std::vector<std::pair<const cfg::Key*, std::string>> out;
  for (const cfg::Key& key : cfg::kKeys) {
    const std::string_view prefix = cfg::InfoOf(key.section).name;
    // Global keys need the section name itself, the others a numbered section: a bare [link] has
    // number 0 and gets no keys.
    const bool applies = key.section == cfg::Section::kGlobal ? strcasecmp(section.c_str(), "global") == 0
                                                              : SectionNumber(section, prefix) > 0;
    if (!applies) continue;
    // A key with numbered = 3 gives name1, name2 and name3 but not the bare name; one with 0 gives
    // just the bare name.
    if (key.numbered == 0) out.emplace_back(&key, std::string(key.name));
    for (int n = 1; n <= key.numbered; ++n) out.emplace_back(&key, std::string(key.name) + std::to_string(n));
  }
  return out;
}

fw::BitmapPtr Linter::Picture(const std::string& entry, const std::string& where, const std::string& why) {
  // Marked before the read, so a picture that turns out broken is not reported a second time as
  // unused.
  m_used.insert(entry);
  std::vector<unsigned char> data;
  // Leaves the entry name out of the text when the finding's place already shows it.
  const std::string what = where == entry ? "" : entry + " ";
  if (!m_skin.Archive().ReadEntry(entry, data)) {
    Error(where, what + "is missing; " + why);
    return nullptr;
  }
  // The signature test refuses another picture format saved under a .png name before it is
  // decoded. Callers get nullptr for a missing or a bad picture and must skip checks that need its
  // size.
  fw::BitmapPtr bitmap = IsPng(data) ? fw::DecodeImage(data.data(), data.size()) : nullptr;
  if (!bitmap) Error(where, what + "is not a PNG picture; " + why);
  return bitmap;
}

std::vector<Finding> Linter::Run() {
  // A skin folder has no packed path, hence no executable whose signature could be checked.
  if (!m_skin.PackedPath().empty()) CheckSignature();
  const std::string& raw = m_skin.RawIni();
  if (!m_skin.Archive().FindEntry("config/cg.txt")) {
    Error("config/cg.txt", "missing: the client stops with \"读取ini文件失败\"");
    // Without cg.txt there is nothing for the later checks to read. Moving the list out leaves the
    // linter spent.
    return std::move(m_out);
  }
  const bool mark = raw.size() >= 3 && raw.compare(0, 3, "\xEF\xBB\xBF") == 0;
  if (mark) {
    Error("config/cg.txt", "starts with a UTF-8 byte-order mark: the client reads it as part of the first line, "
                           "which is then neither a section nor a comment; save the file as GBK without a mark");
  }
  // The mark is cut off first because it is itself valid multi-byte UTF-8: left in, it would make
  // a file of plain ASCII look like UTF-8 text.
  CheckFileEncoding(mark ? raw.substr(3) : raw, mark);
  for (const auto& m : m_skin.LoadMessages()) Error("config/cg.txt", "the client stops with \"" + m + "\"");
  // Texts and numbers are checked on the raw ini, ahead of the early returns below, so their
  // findings appear even when the configuration is refused.
  CheckTexts();
  CheckNumbers();
  // The client's own message above names the count and the limit.
  if (!m_skin.OversizedCount().empty()) return std::move(m_out);
  if (!m_skin.Loaded()) {
    Error("global/linkCount", "missing or below 1: the client refuses the configuration and exits silently");
    return std::move(m_out);
  }
  CheckCounts();
  CheckLauncher();
  CheckSheet();
  CheckShortcuts();
  CheckAddresses();
  CheckUpdate();
  // Must stay last: CheckLauncher and CheckSheet mark the pictures in use, and whatever is
  // unmarked by now is reported.
  CheckUnusedFiles();
  return std::move(m_out);
}

// Authenticode hashes the whole file but its signature, which must be the
// last thing in it: a package appended after signing makes Windows call the
// file damaged (or unsigned) and warn players away from it.
void Linter::CheckSignature() {
  std::ifstream in(m_skin.PackedPath(), std::ios::binary);
  const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto table = CertificateTableOf(file);
  if (!table) return;
  const std::string where = fs::path(m_skin.PackedPath()).filename().string();
  // Offset and size are 32-bit fields held in 64 bits, so the sum cannot wrap. For a 1000-byte
  // file with a table at 700 of size 200, the table ends at 900 and 100 bytes follow it; with size
  // 400 it would end at 1100 and count as cut off.
  if (table->offset + table->size > file.size()) {
    Error(where, "its Authenticode signature is cut off (it ends past the end of the file): sign the packed client "
                 "again");
  } else if (table->offset + table->size < file.size()) {
    Error(where, std::to_string(file.size() - table->offset - table->size) +
                     " bytes follow its Authenticode signature: the package was appended after signing, so the "
                     "signature no longer matches; pack the client, then sign the packed file");
  }
}

// A whole file of valid UTF-8 with Chinese in it was saved in the wrong
// encoding: genuine GBK text with Chinese characters is almost never valid
// UTF-8. Checked on the file, not per value, because an even number of
// Chinese characters in UTF-8 also pairs up as GBK, and such a value alone
// would pass as some other text.
void Linter::CheckFileEncoding(const std::string& text, bool mark) {
  // A file of plain ASCII reads the same in both encodings and passes.
  if (!LooksLikeUtf8(text)) return;
  m_utf8File = true;
  const auto firstHigh = std::find_if(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
  const long line = 1 + std::count(text.begin(), firstHigh, '\n');
  // With a mark, the suggested command strips it from the first line before converting, since it
  // must not end up in the GBK file.
  const std::string convert = mark ? "sed '1s/^\\xEF\\xBB\\xBF//' cg.txt | iconv -f UTF-8 -t GBK > cg.gbk"
                                   : "iconv -f UTF-8 -t GBK cg.txt > cg.gbk";
  Error("config/cg.txt", "saved as UTF-8 (non-ASCII text from line " + std::to_string(line) +
                             "), but the client reads GBK and would show every such text garbled; convert it: " +
                             convert + " && mv cg.gbk cg.txt");
}

// Makes two passes: the first looks at the encoding of each value, known to the schema or not; the
// second measures the schema's text and address keys against the width of their fields.
void Linter::CheckTexts() {
  for (const std::string& section : Sections()) {
    // The file-level finding covers every value of a UTF-8 file.
    if (m_utf8File) break;
    Ini::TNamesDepend keys;
    m_ini.GetAllKeys(section.c_str(), keys);
    for (const auto& k : keys) {
      const std::string where = section + "/" + k.pItem;
      const std::string value = m_ini.GetValue(section.c_str(), k.pItem, "");
      // Broken GBK is certain and so an error. Bytes that work as both GBK and UTF-8 may be
      // genuine, so they only earn a warning. The reported position counts from 1.
      if (const std::size_t at = InvalidGbkAt(value); at != std::string::npos) {
        Error(where, "not valid GBK (byte " + std::to_string(at + 1) + "): save cg.txt in GBK");
      } else if (LooksLikeUtf8(value)) {
        Warn(where, "reads as UTF-8, which the client shows as other characters: save cg.txt in GBK");
      }
    }
  }
  for (const std::string& section : Sections()) {
    for (const auto& [key, name] : KeysOf(section)) {
      if (key->value != cfg::Value::kText && key->value != cfg::Value::kAddress) continue;
      const char* value = Raw(section, name.c_str());
      // The width includes the terminating zero: a field of 64 holds 63 bytes, so a value of 63
      // passes and one of 64 is reported.
      if (!value || std::strlen(value) < key->width) continue;
      const std::string problem = std::to_string(std::strlen(value)) + " bytes in GBK, the field holds " +
                                  std::to_string(key->width - 1) + ": the client cuts it";
      // A shortened label is still readable, while a shortened address leads elsewhere; hence the
      // different severity.
      if (key->value == cfg::Value::kAddress) Error(section + "/" + name, problem + ", and a cut address is a wrong one");
      else Warn(section + "/" + name, problem);
    }
  }
}

void Linter::CheckNumbers() {
  for (const std::string& section : Sections()) {
    for (const auto& [key, name] : KeysOf(section)) {
      if (key->value != cfg::Value::kInteger && key->value != cfg::Value::kCount) continue;
      const char* value = Raw(section, name.c_str());
      // An absent key is passed over, but a present one with an empty value is reported, as
      // IsInteger wants at least one digit.
      if (value && !IsInteger(value)) {
        // The message shows what AtoI makes of the value, so the operator sees the number that
        // takes effect.
        Error(section + "/" + name, "\"" + std::string(value) + "\" is not a whole number (the client reads " +
                                        std::to_string(AtoI(value)) + ")");
      }
    }
  }
}

void Linter::CheckCounts() {
  for (const cfg::SectionInfo& c : cfg::kSections) {
    // Sections without a count key have no number to compare with.
    if (c.countKey.empty()) continue;
    const std::string countKey(c.countKey);
    const std::string prefix(c.name);
    const int count = m_skin.Config().GetInt("global", countKey.c_str(), 0);
    const std::string where = "global/" + countKey;
    // One line however many are missing: a count typed with an extra digit
    // would otherwise bury everything else.
    std::vector<std::string> missing;
    // Sections are numbered from 1 up to and including the count, so a gap in the middle is found
    // as well as a short tail.
    for (int n = 1; n <= count; ++n) {
      if (!m_ini.GetSection(N(prefix.c_str(), std::size_t(n)).c_str())) missing.push_back(N(prefix.c_str(), std::size_t(n)));
    }
    if (missing.size() == 1) {
      Error(where, std::to_string(count) + " but [" + missing[0] +
                       "] is missing: the client makes a record of defaults for it");
    } else if (!missing.empty()) {
      std::string names;
      // Names at most three. With a count of 20 and link3 to link20 absent, the finding says 18
      // sections and lists [link3], [link4] and [link5].
      for (std::size_t i = 0; i < missing.size() && i < 3; ++i) names += "[" + missing[i] + "], ";
      Error(where, std::to_string(count) + " but " + std::to_string(missing.size()) + " sections (" + names +
                       "...) are missing: the client makes records of defaults for them");
    }
    for (const std::string& section : Sections()) {
      const int n = SectionNumber(section, c.name);
      // The opposite mismatch: with a count of 10, [link12] gives n = 12 and a warning.
      if (n > count) {
        Warn(where, std::to_string(count) + " but [" + section + "] is present: the client never reads it");
      }
    }
  }
}

void Linter::CheckLauncher() {
  const GlobalConfig& g = m_skin.Config().GetGlobal();
  // An address of two characters or fewer counts as none, and the launcher shows. CheckAddresses
  // and CheckUpdate use the same limit, so change them together.
  const bool launcher = g.firstUrl.size() <= 2;
  // Start-up reads the launcher picture even when it goes straight to the game.
  fw::BitmapPtr main = Picture("config/main1.png", "config/main1.png", "start-up stops without it");
  // Leaving here also keeps the link pictures out of m_used, so CheckUnusedFiles will then warn
  // about them.
  if (!launcher) return;  // no launcher: its buttons and pages never show
  const auto& links = m_skin.Config().GetLinks();
  for (std::size_t i = 0; i < links.size(); ++i) {
    const ButtonConfig& l = links[i];
    const std::string s = N("link", i + 1);
    // The configured size matters for a page area; a button's rectangle is replaced below by the
    // size of its normal picture.
    fw::Rect r{l.x, l.y, l.x + l.width, l.y + l.height};
    using enum cfg::LinkKind;
    const bool page = cfg::Is(l.type, kPageArea);
    if (cfg::Is(l.type, kLinkButton) || cfg::Is(l.type, kMinimize) || cfg::Is(l.type, kClose)) {
      const std::string nn = "config/" + std::to_string(i + 1) + "_n.png";
      const std::string dd = "config/" + std::to_string(i + 1) + "_d.png";
      fw::BitmapPtr normal = Picture(nn, s + "/type", "a link button needs its normal picture");
      // Called for its findings and for marking the entry as used; the bitmap itself is not
      // needed.
      Picture(dd, s + "/type", "a link button needs its pressed picture");
      // Without the normal picture the button's size is unknown, so its position cannot be judged.
      if (!normal) continue;
      r = {l.x, l.y, l.x + normal->Width(), l.y + normal->Height()};
    } else if (page) {
      if (l.width <= 0 || l.height <= 0) {
        Error(s + "/width", "the page area is " + std::to_string(l.width) + " x " + std::to_string(l.height) +
                                ": it needs a positive width and height");
        continue;
      }
    } else {
      Warn(s + "/type", "type " + std::to_string(l.type) + " creates nothing in the launcher (1 to 4 do)");
      continue;
    }
    // A missing main picture was reported above. The remaining checks need its size and pixels.
    if (!main) continue;
    const std::string what = page ? "the page area" : "the button";
    // Right and bottom are exclusive: a button at x = 700 that is 100 wide just fits a picture 800
    // wide.
    if (r.left < 0 || r.top < 0 || r.right > main->Width() || r.bottom > main->Height()) {
      Error(s + "/x", what + " (" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" +
                          std::to_string(r.right) + "," + std::to_string(r.bottom) + ") reaches outside main1.png (" +
                          std::to_string(main->Width()) + " x " + std::to_string(main->Height()) + ")");
      // Has to skip the rest: the pixel loop below reads main1.png and relies on the rectangle
      // lying inside it.
      continue;
    }
    if (!page) continue;
    long long clear = 0;
    for (int y = r.top; y < r.bottom; ++y) {
      // Byte 3 of a pixel is its alpha; the comparison adds 1 for each fully transparent pixel.
      for (int x = r.left; x < r.right; ++x) clear += main->PixelAt(x, y)[3] == 0;
    }
    // Widened before multiplying so that large sizes cannot overflow an int. The area is above
    // zero, because empty page areas were turned away earlier. For 200 x 100 it is 20000: 20000
    // clear pixels are an error, 50 a warning.
    const long long area = static_cast<long long>(r.Width()) * r.Height();
    if (clear == area) {
      Error(s + "/x", "the page area lies wholly over fully transparent pixels of main1.png: it cannot be seen");
    } else if (clear > 0) {
      Warn(s + "/x", std::to_string(clear) + " of its " + std::to_string(area) +
                         " pixels lie over fully transparent pixels of main1.png, which are cut out of the window");
    }
  }
}

void Linter::CheckSheet() {
  auto& config = m_skin.Config();
  const auto& pics = config.GetPics();
  fw::BitmapPtr logo = Picture("config/logo.png", "config/logo.png", "the game window shows it and uses it as icon");
  fw::BitmapPtr sheet = Picture("config/style.png", "config/style.png", "the game window's frame is cut from it");
  std::vector<int> states(pics.size(), 0);  // frames each picture must hold: 1 (edge) or 3 (button)
  for (int n = 1; n <= 8; ++n) {
    std::string error;
    // The index counts from 1, hence the - 1 when marking; a negative one means failure, with the
    // reason in `error`.
    const int index = game::EdgePicIndex(config.GetEdgeImages(), pics, n, &error);
    if (index < 0) Error(N("global/edgeImage", std::size_t(n)), error + ": that edge of the frame stays empty");
    else states[std::size_t(index - 1)] = std::max(states[std::size_t(index - 1)], 1);
  }
  const auto& buttons = config.GetGameButtons();
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    const int image = buttons[i].image;
    // The test for below 1 must come first: a negative number cast to size_t would become huge.
    if (image < 1 || std::size_t(image) > pics.size()) {
      Error(N("gamebutton", i + 1) + "/image", std::to_string(image) + " names no [gamePicN] (picCount=" +
                                                   std::to_string(pics.size()) + "): the button is not created");
    } else {
      // Overwrites an edge's 1 where both share a picture, because the button needs all three
      // frames. This is why the edges are handled first.
      states[std::size_t(image - 1)] = 3;
    }
  }
  // The edge and button numbers above could be checked without the sheet; the bounds below cannot.
  if (!sheet) return;
  int usedRight = 0, usedBottom = 0;
  for (std::size_t i = 0; i < pics.size(); ++i) {
    // A picture that no edge or button refers to is not checked and does not count towards the
    // used area.
    if (!states[i]) continue;
    const PicConfig& p = pics[i];
    const std::string s = N("gamePic", i + 1);
    if (p.width <= 0 || p.height <= 0) {
      Error(s + "/width", "the picture is " + std::to_string(p.width) + " x " + std::to_string(p.height) +
                              ": it needs a positive width and height");
      continue;
    }
    // Frames are stacked downwards with the interval between them. With y = 10, height 20 and
    // interval 5, three frames end at 10 + 2 * 25 + 20 = 80, a single one at 30.
    const long long bottom = p.y + static_cast<long long>(states[i] - 1) * (p.height + p.interval) + p.height;
    if (p.x < 0 || p.y < 0 || p.x + static_cast<long long>(p.width) > sheet->Width() || bottom > sheet->Height()) {
      const std::string frames = states[i] == 3 ? "its three button states (normal, pressed, hover, " +
                                                      std::to_string(p.interval) + " apart)" : "the picture";
      Error(s + "/y", frames + " reach (" + std::to_string(p.x + p.width) + "," + std::to_string(bottom) +
                          "), outside style.png (" + std::to_string(sheet->Width()) + " x " +
                          std::to_string(sheet->Height()) + ")");
      continue;
    }
    usedRight = std::max(usedRight, p.x + p.width);
    // The cast loses nothing, as bottom was just found to be no larger than the sheet's height.
    usedBottom = std::max(usedBottom, static_cast<int>(bottom));
  }
  // usedRight stays 0 when no picture passed its checks, and then there is no area to crop to.
  if (usedRight && (usedRight < sheet->Width() || usedBottom < sheet->Height())) {
    Warn("config/style.png", std::to_string(sheet->Width()) + " x " + std::to_string(sheet->Height()) +
                                 " but the pictures use only " + std::to_string(usedRight) + " x " +
                                 std::to_string(usedBottom) + ": crop it");
  }
}

void Linter::CheckShortcuts() {
  auto& config = m_skin.Config();
  std::map<int, std::string> owner;  // F-key -> section that has it so far
  auto take = [&](const std::string& section, int key, bool menu) {
    // Zero stands for no shortcut, so many entries may have it without a clash.
    if (key == 0) return;
    if (key < 1 || key > 12) {
      Warn(section + "/shortCut", std::to_string(key) + " is no F-key (1 to 12): it does nothing");
      return;
    }
    if (auto it = owner.find(key); it != owner.end()) {
      Warn(section + "/shortCut", "F" + std::to_string(key) + " is also on " + it->second + "; " +
                                      (menu && it->second.rfind("gamebutton", 0) == 0
                                           ? "a menu entry beats a button, so the menu entry wins"
                                           : "the later section wins"));
    }
    // The latest claimant becomes the owner, matching the rule that the later section wins: a
    // third claim on F5 is reported against the second.
    owner[key] = section;
  };
  const auto& buttons = config.GetGameButtons();
  for (std::size_t i = 0; i < buttons.size(); ++i) take(N("gamebutton", i + 1), buttons[i].shortCut, false);
  const auto& menus = config.GetMenus();
  // Menus go after the buttons on purpose: a menu entry then finds the button as the owner and
  // takes the key from it, as the message says.
  for (std::size_t i = 0; i < menus.size(); ++i) take(N("menu", i + 1), menus[i].shortCut, true);
}

void Linter::CheckAddresses() {
  auto& config = m_skin.Config();
  // Raw gives nullptr for an absent key, from which a string must not be built.
  const std::string first = Raw("global", "firstUrl") ? Raw("global", "firstUrl") : "";
  if (first.size() > 2 && !IsWebAddress(first)) {
    Error("global/firstUrl", "\"" + first + "\" is not an http or https address");
  }
  const auto& links = config.GetLinks();
  for (std::size_t i = 0; i < links.size(); ++i) {
    const std::string s = N("link", i + 1);
    // Link buttons and page areas must have a web address, while for minimize and close buttons it
    // is optional and looked at only when set.
    const bool set = Set(s, "url");
    using enum cfg::LinkKind;
    const int type = links[i].type;
    if ((cfg::Is(type, kLinkButton) || cfg::Is(type, kPageArea)) && !IsWebAddress(links[i].url)) {
      Error(s + "/url", "\"" + links[i].url + "\" is not an http or https address");
    } else if (set && (cfg::Is(type, kMinimize) || cfg::Is(type, kClose)) && !IsWebAddress(links[i].url)) {
      Warn(s + "/url", "\"" + links[i].url + "\" is not an http or https address; the button will not open it");
    }
  }
  const auto& buttons = config.GetGameButtons();
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    const GameButton& b = buttons[i];
    using enum cfg::GameButtonKind;
    // A link button in the game window needs an address; a recharge button may leave it empty, but
    // one that is given must be valid.
    if ((cfg::Is(b.type, kLink) && !IsWebAddress(b.url)) ||
        (cfg::Is(b.type, kRecharge) && !b.url.empty() && !IsWebAddress(b.url))) {
      Error(N("gamebutton", i + 1) + "/url", "\"" + b.url + "\" is not an http or https address");
    }
  }
}

void Linter::CheckUpdate() {
  static const char* const kKeys[] = {"server", "port", "versionUrl", "exeUrl", "updateKey"};
  std::vector<std::string> set, unset;
  // The conditional picks which of the two lists receives the key. An empty value counts as unset.
  for (const char* k : kKeys) (Set("global", k) ? set : unset).push_back(k);
  const GlobalConfig& g = m_skin.Config().GetGlobal();
  const bool versionOk = [&] {
    const std::string v = Trim(g.version);
    const std::size_t dot = v.find('.');
    auto digits = [](const std::string& s) {
      // At most nine digits, so that each part fits an int.
      return !s.empty() && s.size() < 10 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    // Splits at the first dot: "1.02" gives "1" and "02" and passes, while "1.0.2" leaves "0.2",
    // whose dot is no digit.
    return dot != std::string::npos && digits(v.substr(0, dot)) && digits(v.substr(dot + 1));
  }();
  // A version is judged when it is given or when an update key needs it; a skin with neither may
  // leave it out.
  if ((Set("global", "version") || !set.empty()) && !versionOk) {
    Error("global/version", "\"" + g.version + "\" is not main.minor (such as 1.02): updates compare it");
  }
  // None of the five keys set means a client without updates, which is a valid choice.
  if (set.empty()) return;
  if (g.firstUrl.size() > 2) {
    Warn("global/firstUrl", "set, so the launcher never shows and the update check it starts never runs");
  }
  if (!unset.empty()) {
    std::string have;
    for (const auto& k : set) have += (have.empty() ? "" : ", ") + k;
    for (const auto& k : unset) {
      Error("global/" + k, "missing while " + have +
                               " are set: an update needs server, port, versionUrl, exeUrl and updateKey, or none");
    }
    // Stops here, since the checks below would report the absent values a second time as
    // malformed.
    return;
  }
  std::string host = g.server;
  if (strncasecmp(host.c_str(), "http://", 7) == 0) host = host.substr(7);
  if (host.empty() || host.find_first_of("/: \t") != std::string::npos) {
    Error("global/server", "\"" + g.server + "\" is not a host name: the client asks http://" + g.server + ":" +
                               std::to_string(g.port) + " (https is not supported, the port goes in port)");
  }
  if (g.port < 1 || g.port > 65535) Error("global/port", std::to_string(g.port) + " is no TCP port (1 to 65535)");
  for (const auto& [key, value] : {std::pair{"versionUrl", g.versionUrl}, std::pair{"exeUrl", g.exeUrl}}) {
    // "/version.txt" passes; "/" alone fails because it also ends in a slash and so names no file.
    if (value.empty() || value[0] != '/' || value.back() == '/') {
      Error(std::string("global/") + key, "\"" + value + "\" is not a file path on the server starting with /");
    }
  }
  // Filled only because the parser needs somewhere to write; just its success counts here.
  MinisignPublicKey key;
  if (!ParseMinisignPublicKey(g.updateKey, key)) {
    Error("global/updateKey", "not a minisign public key (the base64 line \"RW...\" of the .pub file)");
  }
}

void Linter::CheckUnusedFiles() {
  for (const std::string& name : m_skin.EntryNames()) {
    // A name ending in a slash is a folder. Names are compared exactly, so a file that differs in
    // letter case from the expected entry is reported.
    if (name.empty() || name.back() == '/' || m_used.count(name)) continue;
    Warn(name, "not used by the client: leave it out of the skin");
  }
}

}  // namespace

// A new Linter for each call keeps findings and used entries of different skins apart.
std::vector<Finding> Lint(SkinPackage& skin) { return Linter(skin).Run(); }

std::string FormatFinding(const Finding& f) {
  return std::string(f.error ? "error: " : "warning: ") + f.where + ": " + f.problem;
}

// Warnings alone do not count, and an empty list gives false.
bool HasErrors(const std::vector<Finding>& findings) {
  return std::any_of(findings.begin(), findings.end(), [](const Finding& f) { return f.error; });
}

}  // namespace pack
