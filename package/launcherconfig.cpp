// The INI library compiles its members in this one translation unit.
#define SI_IMPLEMENTATION
#include "package/launcherconfig.h"

#include <cctype>
#include <string>

#include "package/startupmessage.h"
#include "platform/text.h"

// Loads the packaged GBK INI text into an INI document and turns it into the records the program
// reads. LoadIni takes an entry out of m_archive and hands its bytes to LoadIniText, which fills
// m_ini. Parse then copies values from m_ini into the records through Text and Int, which take key
// names, field widths and defaults from the cfg schema. The archive therefore has to be open
// before LoadIni, and the document loaded before Parse. Values stay GBK inside m_ini and become
// UTF-8 only when Text copies them out.
template class CSimpleIniTempl<char, SI_NoCase<char>, SI_ConvertA<char>>;

namespace {

// A GBK value of the file as the program's text: cut to its field first, so
// a width keeps the meaning it has in the file, then decoded.
std::string Decode(std::string_view gbk, std::size_t width) { return fw::GbkToUtf8(fw::GbkCut(gbk, width - 1)); }

// Joins the prefix and the decimal number without padding: "edgeImage" and 3 give "edgeImage3".
std::string Numbered(std::string_view prefix, int n) { return std::string(prefix) + std::to_string(n); }

std::string Numbered(cfg::Section section, int n) { return Numbered(cfg::InfoOf(section).name, n); }

}  // namespace

int AtoI(const char* text) {
  if (!text) return 0;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  bool negative = false;
  // Takes one sign at most, so "+-5" stops at the second sign and gives 0.
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  // Unsigned, because signed overflow would be undefined: "4294967297" wraps to 1.
  std::uint32_t value = 0;
  while (*p >= '0' && *p <= '9') value = value * 10u + static_cast<std::uint32_t>(*p++ - '0');
  // Negating while still unsigned keeps "-2147483648" well defined.
  if (negative) value = 0u - value;
  return static_cast<int>(value);
}

// With UTF-8 off the GBK bytes pass through unconverted. With multi-key off a repeated key keeps
// only its last value.
LauncherConfig::LauncherConfig() : m_ini(/*UTF-8*/ false, /*multi-key*/ false, /*multi-line*/ false) {}

bool LauncherConfig::LoadIni(const char* entryName) {
  std::vector<unsigned char> data;
  switch (m_archive.ReadEntry(entryName, data, kMaxTextBytes)) {
    case PackageArchive::ReadStatus::kOk:
      break;
    case PackageArchive::ReadStatus::kTooLarge:
      app::ReportStartupFailure("读取ini文件失败: " + PackageArchive::TooLargeText(entryName, kMaxTextBytes));
      return false;
    // Missing and damaged entries share this message; only the size limit has a reason of its own.
    default:
      app::ReportStartupFailure("读取ini文件失败");
      return false;
  }
  if (!LoadIniText(data)) {
    app::ReportStartupFailure("装载ini文件失败");
    return false;
  }
  return true;
}

bool LauncherConfig::LoadIniText(const std::vector<unsigned char>& data) {
  // The library would swallow a UTF-8 byte-order mark and switch to UTF-8.
  // The text is GBK: keep the mark as part of the first line, which then is
  // neither a section nor a comment.
  std::string text;
  static const unsigned char kBom[] = {0xEF, 0xBB, 0xBF};
  // The newline moves the mark away from offset 0, where the library looks for it. The size test
  // must come first, since std::equal reads three bytes.
  if (data.size() >= 3 && std::equal(kBom, kBom + 3, data.begin())) text = "\n";
  text.append(reinterpret_cast<const char*>(data.data()), data.size());
  // The library's error codes are negative; its success codes are zero or positive.
  return m_ini.LoadData(text.data(), text.size()) >= 0;
}

// The result points into m_ini's own storage, or is defaultValue itself, so it must not be freed
// or kept across a reload.
const char* LauncherConfig::GetString(const char* section, const char* key, const char* defaultValue) const {
  return m_ini.GetValue(section, key, defaultValue);
}

int LauncherConfig::GetInt(const char* section, const char* key, int defaultValue) const {
  // A null default tells an absent key from an empty one: without "port" the default applies,
  // while "port=" gives 0.
  const char* value = m_ini.GetValue(section, key, nullptr);
  return value ? AtoI(value) : defaultValue;
}

std::string LauncherConfig::Text(const cfg::Key& key, const char* section) const {
  // The temporary key string lives until the call ends; value does not point into it.
  const char* value = GetString(section, std::string(key.name).c_str(), nullptr);
  if (value) return Decode(value, key.width);
  // The schema's default is UTF-8, so it goes to GBK first and is cut by the same byte count as a
  // file value. A width of 8 leaves 7 bytes, which hold three two-byte characters.
  return key.textDefault ? Decode(fw::Utf8ToGbk(key.textDefault), key.width) : std::string();
}

int LauncherConfig::Int(const cfg::Key& key, const char* section) const {
  return GetInt(section, std::string(key.name).c_str(), key.intDefault);
}

std::string LauncherConfig::ConfiguredVersion() const { return Text(cfg::KeyOf(cfg::Section::kGlobal, "version")); }

std::string LauncherConfig::OversizedCount() const {
  for (const cfg::SectionInfo& info : cfg::kSections) {
    const std::string key(info.countKey);
    // Sections without a count key are skipped. An absent count reads as 0 and passes, as does one
    // equal to the limit.
    if (!key.empty() && GetInt("global", key.c_str(), 0) > kMaxSectionCount) return key;
  }
  return {};
}

std::string LauncherConfig::CountTooLargeText(std::string_view key, long long value) {
  return std::string(key) + "=" + std::to_string(value) + " 超过上限 " + std::to_string(kMaxSectionCount);
}

std::string LauncherConfig::PictureTooLargeText(std::string_view entry, long long width, long long height) {
  return std::string(entry) + " 为 " + std::to_string(width) + "×" + std::to_string(height) + " 像素, 超过上限 (每边 " +
         std::to_string(fw::kMaxPictureSide) + " 像素, 共 " + std::to_string(fw::kMaxPicturePixels) + " 像素)";
}

bool LauncherConfig::Parse() {
  using cfg::KeyOf;
  using enum cfg::Section;
  GlobalConfig& g = m_global;

  // Refused before anything is read: a count is a loop and a list that long.
  if (const std::string key = OversizedCount(); !key.empty()) {
    app::ReportStartupFailure("装载ini文件失败: " + CountTooLargeText(key, GetInt("global", key.c_str(), 0)));
    return false;
  }

  m_gameHeader = Text(KeyOf(kGlobal, "gameheader"));
  m_links.clear();

  const int linkCount = Int(KeyOf(kGlobal, "linkCount"));
  g.minGameWidth = Int(KeyOf(kGlobal, "minGameWidth"));
  g.minGameHeight = Int(KeyOf(kGlobal, "minGameHeight"));

  m_edgeImages.clear();
  constexpr const cfg::Key& edge = KeyOf(kGlobal, "edgeImage");
  // A missing key still adds its default, so the value of edgeImageN is at index N - 1.
  for (int n = 1; n <= edge.numbered; ++n)
    m_edgeImages.push_back(GetInt("global", Numbered(edge.name, n).c_str(), edge.intDefault));

  g.titleColor = Int(KeyOf(kGlobal, "titleColor"));
  g.loginCenterColor = Int(KeyOf(kGlobal, "loginCenterColor"));

  g.title = Text(KeyOf(kGlobal, "title"));
  g.firstUrl = Text(KeyOf(kGlobal, "firstUrl"));
  g.notityTitle = Text(KeyOf(kGlobal, "notityTitle"));
  g.notifyCloseTitle = Text(KeyOf(kGlobal, "notifyCloseTitle"));
  g.clearFlashTitle = Text(KeyOf(kGlobal, "clearFlashTitle"));
  g.clearFlashMsg = Text(KeyOf(kGlobal, "clearFlashMsg"));
  g.closeMsg = Text(KeyOf(kGlobal, "closeMsg"));
  g.versionUrl = Text(KeyOf(kGlobal, "versionUrl"));
  g.exeUrl = Text(KeyOf(kGlobal, "exeUrl"));
  g.server = Text(KeyOf(kGlobal, "server"));
  g.version = ConfiguredVersion();
  g.updateKey = Text(KeyOf(kGlobal, "updateKey"));
  g.errorPage.title = Text(KeyOf(kGlobal, "errorTitle"));
  g.errorPage.loadFailed = Text(KeyOf(kGlobal, "errorMsg"));
  g.errorPage.processGone = Text(KeyOf(kGlobal, "crashMsg"));
  g.errorPage.retry = Text(KeyOf(kGlobal, "retryTitle"));

  g.port = Int(KeyOf(kGlobal, "port"));
  const int menuCount = Int(KeyOf(kGlobal, "menuCount"));
  g.logx = Int(KeyOf(kGlobal, "logx"));
  g.logy = Int(KeyOf(kGlobal, "logy"));
  g.titlex = Int(KeyOf(kGlobal, "titlex"));
  g.titley = Int(KeyOf(kGlobal, "titley"));
  g.titleWidth = Int(KeyOf(kGlobal, "titleWidth"));
  g.titleHeight = Int(KeyOf(kGlobal, "titleHeight"));

  // The global values, header and edge images are already stored by now, and the links are empty;
  // menus, pictures and buttons are untouched.
  if (linkCount < 1) return false;

  // Sections count from 1. A missing one still yields a record of schema defaults, so later links
  // keep their index.
  for (int n = 1; n <= linkCount; ++n) {
    const std::string name = Numbered(kLink, n);
    // Borrowed from name, which must stay unchanged until the record is filled.
    const char* s = name.c_str();
    ButtonConfig link;
    link.url = Text(KeyOf(kLink, "url"), s);
    link.x = Int(KeyOf(kLink, "x"), s);
    link.y = Int(KeyOf(kLink, "y"), s);
    link.width = Int(KeyOf(kLink, "width"), s);
    link.height = Int(KeyOf(kLink, "height"), s);
    link.type = Int(KeyOf(kLink, "type"), s);
    m_links.push_back(std::move(link));
  }

  m_menus.clear();
  // A zero or negative count skips the loop and leaves the list empty.
  for (int n = 1; n <= menuCount; ++n) {
    const std::string name = Numbered(kMenu, n);
    const char* s = name.c_str();
    MenuConfig menu;
    menu.title = Text(KeyOf(kMenu, "title"), s);
    menu.type = Int(KeyOf(kMenu, "type"), s);
    menu.shortCut = Int(KeyOf(kMenu, "shortCut"), s);
    m_menus.push_back(std::move(menu));
  }

  m_pics.clear();
  const int picCount = Int(KeyOf(kGlobal, "picCount"));
  for (int n = 1; n <= picCount; ++n) {
    const std::string name = Numbered(kGamePic, n);
    const char* s = name.c_str();
    PicConfig pic;
    pic.x = Int(KeyOf(kGamePic, "x"), s);
    pic.y = Int(KeyOf(kGamePic, "y"), s);
    pic.width = Int(KeyOf(kGamePic, "width"), s);
    pic.height = Int(KeyOf(kGamePic, "height"), s);
    pic.interval = Int(KeyOf(kGamePic, "interval"), s);
    pic.count = Int(KeyOf(kGamePic, "count"), s);
    m_pics.push_back(pic);
  }

  // Appends: Parse runs once per configuration.
  const int gameButtonCount = Int(KeyOf(kGlobal, "gameButtonCount"));
  for (int n = 1; n <= gameButtonCount; ++n) {
    const std::string name = Numbered(kGameButton, n);
    const char* s = name.c_str();
    GameButton button;
    button.x = Int(KeyOf(kGameButton, "x"), s);
    button.y = Int(KeyOf(kGameButton, "y"), s);
    button.type = Int(KeyOf(kGameButton, "type"), s);
    button.image = Int(KeyOf(kGameButton, "image"), s);
    button.shortCut = Int(KeyOf(kGameButton, "shortCut"), s);
    button.title = Text(KeyOf(kGameButton, "title"), s);
    button.url = Text(KeyOf(kGameButton, "url"), s);
    button.tips = Text(KeyOf(kGameButton, "tips"), s);
    button.color = Int(KeyOf(kGameButton, "color"), s);
    m_gameButtons.push_back(std::move(button));
  }
  // Reached even without menus, pictures or buttons; only links are required.
  return true;
}
