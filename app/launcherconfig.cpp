// The INI library compiles its members in this one translation unit.
#define SI_IMPLEMENTATION
#include "app/launcherconfig.h"

#include <cctype>
#include <string>

#include "app/startupmessage.h"
#include "platform/text.h"

// Explicit instantiation emits the class's members in this unit; SI_NoCase makes section and key
// names match whatever their case.
template class CSimpleIniTempl<char, SI_NoCase<char>, SI_ConvertA<char>>;

namespace {

// The width counts one place more than the text may fill: a width of 32 passes a limit of 31. It
// must be at least 1, as 0 would wrap to the largest size_t and cut nothing. A null value becomes
// empty text.
std::string Cut(const char* value, std::size_t width) { return fw::GbkCut(value ? value : "", width - 1); }

std::string Numbered(const char* prefix, int n) { return prefix + std::to_string(n); }

}  // namespace

// Parses like atoi, but with a defined result for every input: null or text without leading digits
// gives 0, and parsing stops at the first other character, so "12px" gives 12.
int AtoI(const char* text) {
  if (!text) return 0;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  bool negative = false;
  // Takes one sign at most and steps past it either way; "+-5" then meets no digit and gives 0.
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  // Unsigned arithmetic wraps modulo 2^32 where a signed int would overflow with undefined
  // behaviour: "4294967297" gives 1, and "4294967295" comes back as -1.
  std::uint32_t value = 0;
  while (*p >= '0' && *p <= '9') value = value * 10u + static_cast<std::uint32_t>(*p++ - '0');
  if (negative) value = 0u - value;
  return static_cast<int>(value);
}

// With UTF-8 off, the bytes are kept as they stand, in GBK. With multi-key off, a key repeated in
// a section keeps its last value.
LauncherConfig::LauncherConfig() : m_ini(/*UTF-8*/ false, /*multi-key*/ false, /*multi-line*/ false) {}

// Reports every failure itself, so a caller only has to stop. An entry over kMaxTextBytes gets its
// own message with the limit; the other read failures share one.
bool LauncherConfig::LoadIni(const char* entryName) {
  std::vector<unsigned char> data;
  switch (m_archive.ReadEntry(entryName, data, kMaxTextBytes)) {
    case PackageArchive::ReadStatus::kOk:
      break;
    case PackageArchive::ReadStatus::kTooLarge:
      app::ReportStartupFailure("读取ini文件失败: " + PackageArchive::TooLargeText(entryName, kMaxTextBytes));
      return false;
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
  // The newline moves the mark away from offset 0, the only place where the library looks for it.
  if (data.size() >= 3 && std::equal(kBom, kBom + 3, data.begin())) text = "\n";
  text.append(reinterpret_cast<const char*>(data.data()), data.size());
  // The library's error codes are negative; zero and above mean the text was loaded.
  return m_ini.LoadData(text.data(), text.size()) >= 0;
}

// The pointer refers to text inside m_ini, or is defaultValue itself, so copy it before the INI
// data is loaded again.
const char* LauncherConfig::GetString(const char* section, const char* key, const char* defaultValue) const {
  return m_ini.GetValue(section, key, defaultValue);
}

// The default stands in for a missing key only. A key that is present but empty or not numeric
// gives 0: "port=" yields 0, not 80.
int LauncherConfig::GetInt(const char* section, const char* key, int defaultValue) const {
  const char* value = m_ini.GetValue(section, key, nullptr);
  return value ? AtoI(value) : defaultValue;
}

std::string LauncherConfig::Text(const char* key, std::size_t width) const {
  return Cut(GetString("global", key, ""), width);
}

// The fallback is UTF-8 and is converted to GBK first, so that both branches cut and return the
// same encoding. A key present with an empty value stays empty and does not bring the fallback
// back.
std::string LauncherConfig::Text(const char* key, std::size_t width, const char* fallback) const {
  const char* value = GetString("global", key, nullptr);
  return value ? Cut(value, width) : Cut(fw::Utf8ToGbk(fallback).c_str(), width);
}

// Returns the first key over the limit, in the order listed, or empty text when none is. A count
// equal to the limit passes, and so does a negative one, which makes the loops in Parse run zero
// times.
std::string LauncherConfig::OversizedCount() const {
  for (const char* key : {"linkCount", "menuCount", "picCount", "gameButtonCount"})
    if (GetInt("global", key, 0) > kMaxSectionCount) return key;
  return {};
}

std::string LauncherConfig::CountTooLargeText(std::string_view key, long long value) {
  return std::string(key) + "=" + std::to_string(value) + " 超过上限 " + std::to_string(kMaxSectionCount);
}

std::string LauncherConfig::PictureTooLargeText(std::string_view entry, long long width, long long height) {
  return std::string(entry) + " 为 " + std::to_string(width) + "×" + std::to_string(height) + " 像素, 超过上限 (每边 " +
         std::to_string(fw::kMaxPictureSide) + " 像素, 共 " + std::to_string(fw::kMaxPicturePixels) + " 像素)";
}

// Fills the global settings first, then the lists. False means either an oversized count, reported
// here with nothing read, or no link, which is left to the caller to report.
bool LauncherConfig::Parse() {
  using namespace cfgwidth;
  GlobalConfig& g = m_global;

  // Refused before anything is read: a count is a loop and a list that long.
  if (const std::string key = OversizedCount(); !key.empty()) {
    app::ReportStartupFailure("装载ini文件失败: " + CountTooLargeText(key, GetInt("global", key.c_str(), 0)));
    return false;
  }

  m_gameHeader = Text("gameheader", kGameHeader);
  m_links.clear();

  const int linkCount = GetInt("global", "linkCount", 0);
  g.left = GetInt("global", "left", 0);
  g.right = GetInt("global", "right", 0);
  g.top = GetInt("global", "top", 0);
  g.bottom = GetInt("global", "bottom", 0);
  g.topLeftImage = GetInt("global", "topLeftImage", 0);
  g.topRightImage = GetInt("global", "topRightImage", 0);
  g.bottomLeftImage = GetInt("global", "bottomLeftImage", 0);
  g.bottomRight = GetInt("global", "bottomRight", 0);
  g.topImage = GetInt("global", "topImage", 0);
  g.leftImage = GetInt("global", "leftImage", 0);
  g.htmlHeadHeight = GetInt("global", "htmlHeadHeight", 0);
  g.minGameWidth = GetInt("global", "minGameWidth", 800);
  g.minGameHeight = GetInt("global", "minGameHeight", 600);

  m_edgeImages.clear();
  // Keys edgeImage1 to edgeImage8 land at indexes 0 to 7; a missing one counts as 9, so the list
  // has eight entries after every pass.
  for (int n = 1; n <= 8; ++n) m_edgeImages.push_back(GetInt("global", Numbered("edgeImage", n).c_str(), 9));

  g.titleColor = GetInt("global", "titleColor", kDefaultColor);
  g.loginCenterColor = GetInt("global", "loginCenterColor", kDefaultColor);

  g.title = Text("title", kTitle);
  g.firstUrl = Text("firstUrl", kFirstUrl);
  g.notityTitle = Text("notityTitle", kShort);
  g.notifyCloseTitle = Text("notifyCloseTitle", kShort);
  g.clearFlashTitle = Text("clearFlashTitle", kShort);
  g.clearFlashMsg = Text("clearFlashMsg", kLongText);
  g.closeMsg = Text("closeMsg", kShort);
  g.versionUrl = Text("versionUrl", kLongText);
  g.exeUrl = Text("exeUrl", kLongText);
  g.server = Text("server", kShort);
  g.version = ConfiguredVersion();
  g.updateKey = Text("updateKey", kUpdateKey);
  // These four texts have built-in wording for a missing key, so an older or shorter configuration
  // still gets a readable error page.
  g.errorPage.title = Text("errorTitle", kErrorTitle, DefaultErrorTexts::kTitle);
  g.errorPage.loadFailed = Text("errorMsg", kErrorText, DefaultErrorTexts::kLoadFailed);
  g.errorPage.processGone = Text("crashMsg", kErrorText, DefaultErrorTexts::kProcessGone);
  g.errorPage.retry = Text("retryTitle", kButton, DefaultErrorTexts::kRetry);

  g.port = GetInt("global", "port", 80);
  const int menuCount = GetInt("global", "menuCount", 0);
  g.logx = GetInt("global", "logx", 0);
  g.logy = GetInt("global", "logy", 0);
  g.titlex = GetInt("global", "titlex", 0);
  g.titley = GetInt("global", "titley", 0);
  g.titleWidth = GetInt("global", "titleWidth", 0);
  g.titleHeight = GetInt("global", "titleHeight", 0);

  // By this point the global settings are stored and m_links is empty; menus, pictures and game
  // buttons have not been read.
  if (linkCount < 1) return false;

  // Sections are numbered from 1, so "link1" becomes m_links[0]. A missing section still adds an
  // entry made of defaults, which keeps the list exactly linkCount long and later links at their
  // expected index.
  for (int n = 1; n <= linkCount; ++n) {
    const std::string s = Numbered("link", n);
    ButtonConfig link;
    link.url = Cut(GetString(s.c_str(), "url", "_blank"), kUrl);
    link.x = GetInt(s.c_str(), "x", 0);
    link.y = GetInt(s.c_str(), "y", 0);
    link.width = GetInt(s.c_str(), "width", 0);
    link.height = GetInt(s.c_str(), "height", 0);
    link.type = GetInt(s.c_str(), "type", 0);
    m_links.push_back(std::move(link));
  }

  m_menus.clear();
  for (int n = 1; n <= menuCount; ++n) {
    const std::string s = Numbered("menu", n);
    MenuConfig menu;
    menu.title = Cut(GetString(s.c_str(), "title", ""), kName);
    menu.type = GetInt(s.c_str(), "type", 0);
    menu.shortCut = GetInt(s.c_str(), "shortCut", 0);
    m_menus.push_back(std::move(menu));
  }

  m_pics.clear();
  const int picCount = GetInt("global", "picCount", 0);
  // The count key is picCount, but the sections are called "gamePic1", "gamePic2" and so on.
  for (int n = 1; n <= picCount; ++n) {
    const std::string s = Numbered("gamePic", n);
    PicConfig pic;
    pic.x = GetInt(s.c_str(), "x", 0);
    pic.y = GetInt(s.c_str(), "y", 0);
    pic.width = GetInt(s.c_str(), "width", 0);
    pic.height = GetInt(s.c_str(), "height", 0);
    pic.interval = GetInt(s.c_str(), "interval", 0);
    pic.count = GetInt(s.c_str(), "count", 0);
    m_pics.push_back(pic);
  }

  // Appends: Parse runs once per configuration.
  const int gameButtonCount = GetInt("global", "gameButtonCount", 0);
  for (int n = 1; n <= gameButtonCount; ++n) {
    const std::string s = Numbered("gamebutton", n);
    GameButton button;
    button.x = GetInt(s.c_str(), "x", 0);
    button.y = GetInt(s.c_str(), "y", 0);
    button.type = GetInt(s.c_str(), "type", 0);
    button.image = GetInt(s.c_str(), "image", 0);
    button.shortCut = GetInt(s.c_str(), "shortCut", 0);
    button.title = Cut(GetString(s.c_str(), "title", ""), kName);
    button.url = Cut(GetString(s.c_str(), "url", ""), kUrl);
    button.tips = Cut(GetString(s.c_str(), "tips", ""), kName);
    // A missing colour takes kDefaultColor, unlike the other numbers of a button, which fall back
    // to 0.
    button.color = GetInt(s.c_str(), "color", kDefaultColor);
    m_gameButtons.push_back(std::move(button));
  }
  return true;
}
