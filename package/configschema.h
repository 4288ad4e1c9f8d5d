#pragma once
// What "config/cg.txt" may hold, declared once: its sections, every key with
// its section, kind, limit and default, and the kinds of links, buttons,
// menu entries and page calls that its numbers name. The loader reads by
// this table and the packaging tool's lint checks by it, so the two cannot
// drift apart.
#include <cstddef>
#include <string_view>

namespace cfg {

enum class Section { kGlobal, kLink, kGamePic, kMenu, kGameButton };

struct SectionInfo {
  Section section;
  // The section's name; numbered sections are this prefix and 1, 2, …
  std::string_view name;
  // The [global] key that counts the numbered sections; empty for [global].
  std::string_view countKey;
};

inline constexpr SectionInfo kSections[] = {
    {Section::kGlobal, "global", ""},
    {Section::kLink, "link", "linkCount"},
    {Section::kGamePic, "gamePic", "picCount"},
    {Section::kMenu, "menu", "menuCount"},
    {Section::kGameButton, "gamebutton", "gameButtonCount"},
};

constexpr const SectionInfo& InfoOf(Section section) {
  for (const SectionInfo& info : kSections)
    if (info.section == section) return info;
  return kSections[0];
}

enum class Value {
  kInteger,  // read as atoi reads it
  kCount,    // an integer that counts numbered sections (at most kMaxSectionCount)
  kText,     // GBK text in the file, cut on a character boundary to its width; UTF-8 once read
  kAddress,  // a text whose cut would make another address
};

// Widths of the text fields in bytes, terminator included.
namespace width {
constexpr std::size_t kGameHeader = 64;
constexpr std::size_t kTitle = 128;
constexpr std::size_t kFirstUrl = 128;
constexpr std::size_t kShort = 64;      // tray texts, clean-up caption, server, version, close text
constexpr std::size_t kLongText = 128;  // clean-up text, update paths
constexpr std::size_t kUrl = 256;
constexpr std::size_t kName = 32;  // menu and game button titles, tooltips
constexpr std::size_t kUpdateKey = 128;
constexpr std::size_t kErrorTitle = 64;  // error page heading
constexpr std::size_t kErrorText = 128;  // error page explanations
constexpr std::size_t kButton = 32;      // error page button
}  // namespace width

constexpr int kDefaultColor = 16777215;  // white, as COLORREF 0x00BBGGRR
// The largest count of numbered sections: every number up to a count
// becomes a record, present or not, so a count is memory and time.
constexpr int kMaxSectionCount = 10000;

struct Key {
  Section section;
  std::string_view name;
  Value value;
  std::size_t width = 0;              // texts and addresses
  int intDefault = 0;                 // integers
  const char* textDefault = nullptr;  // texts: UTF-8, or null for empty
  int numbered = 0;                   // n > 0: the keys are name1 … name<n>
};

// Every key the file may hold, in the order of its records' fields (the
// [global] frame keys top … htmlHeadHeight have no field: nothing uses them).
inline constexpr Key kKeys[] = {
    {Section::kGlobal, "top", Value::kInteger},
    {Section::kGlobal, "left", Value::kInteger},
    {Section::kGlobal, "right", Value::kInteger},
    {Section::kGlobal, "bottom", Value::kInteger},
    {Section::kGlobal, "topLeftImage", Value::kInteger},
    {Section::kGlobal, "topRightImage", Value::kInteger},
    {Section::kGlobal, "bottomLeftImage", Value::kInteger},
    {Section::kGlobal, "bottomRight", Value::kInteger},
    {Section::kGlobal, "topImage", Value::kInteger},
    {Section::kGlobal, "leftImage", Value::kInteger},
    {Section::kGlobal, "logx", Value::kInteger},
    {Section::kGlobal, "logy", Value::kInteger},
    {Section::kGlobal, "titlex", Value::kInteger},
    {Section::kGlobal, "titley", Value::kInteger},
    {Section::kGlobal, "titleWidth", Value::kInteger},
    {Section::kGlobal, "titleHeight", Value::kInteger},
    {Section::kGlobal, "htmlHeadHeight", Value::kInteger},
    {Section::kGlobal, "title", Value::kText, width::kTitle},
    {Section::kGlobal, "firstUrl", Value::kAddress, width::kFirstUrl},
    {Section::kGlobal, "notityTitle", Value::kText, width::kShort},  // the key really is spelt this way
    {Section::kGlobal, "notifyCloseTitle", Value::kText, width::kShort},
    {Section::kGlobal, "clearFlashTitle", Value::kText, width::kShort},
    {Section::kGlobal, "clearFlashMsg", Value::kText, width::kLongText},
    {Section::kGlobal, "versionUrl", Value::kAddress, width::kLongText},
    {Section::kGlobal, "exeUrl", Value::kAddress, width::kLongText},
    {Section::kGlobal, "port", Value::kInteger, 0, 80},
    {Section::kGlobal, "server", Value::kAddress, width::kShort},
    {Section::kGlobal, "version", Value::kText, width::kShort},
    {Section::kGlobal, "closeMsg", Value::kText, width::kShort},
    {Section::kGlobal, "titleColor", Value::kInteger, 0, kDefaultColor},
    {Section::kGlobal, "loginCenterColor", Value::kInteger, 0, kDefaultColor},
    {Section::kGlobal, "minGameWidth", Value::kInteger, 0, 800},
    {Section::kGlobal, "minGameHeight", Value::kInteger, 0, 600},
    {Section::kGlobal, "updateKey", Value::kAddress, width::kUpdateKey},  // minisign public key line
    {Section::kGlobal, "errorTitle", Value::kText, width::kErrorTitle, 0, "页面无法打开"},
    {Section::kGlobal, "errorMsg", Value::kText, width::kErrorText, 0,
     "无法连接到服务器，请检查网络连接。客户端会自动重试，也可以点击下面的按钮立即重试。"},
    {Section::kGlobal, "crashMsg", Value::kText, width::kErrorText, 0, "页面意外停止运行，请点击下面的按钮重新载入。"},
    {Section::kGlobal, "retryTitle", Value::kText, width::kButton, 0, "重试"},
    {Section::kGlobal, "gameheader", Value::kText, width::kGameHeader},
    {Section::kGlobal, "edgeImage", Value::kInteger, 0, 9, nullptr, 8},
    {Section::kGlobal, "linkCount", Value::kCount},
    {Section::kGlobal, "menuCount", Value::kCount},
    {Section::kGlobal, "picCount", Value::kCount},
    {Section::kGlobal, "gameButtonCount", Value::kCount},

    {Section::kLink, "url", Value::kAddress, width::kUrl, 0, "_blank"},
    {Section::kLink, "x", Value::kInteger},
    {Section::kLink, "y", Value::kInteger},
    {Section::kLink, "width", Value::kInteger},
    {Section::kLink, "height", Value::kInteger},
    {Section::kLink, "type", Value::kInteger},

    {Section::kGamePic, "x", Value::kInteger},
    {Section::kGamePic, "y", Value::kInteger},
    {Section::kGamePic, "width", Value::kInteger},
    {Section::kGamePic, "height", Value::kInteger},
    {Section::kGamePic, "interval", Value::kInteger},
    {Section::kGamePic, "count", Value::kInteger},

    {Section::kMenu, "title", Value::kText, width::kName},
    {Section::kMenu, "type", Value::kInteger},
    {Section::kMenu, "shortCut", Value::kInteger},

    {Section::kGameButton, "x", Value::kInteger},
    {Section::kGameButton, "y", Value::kInteger},
    {Section::kGameButton, "type", Value::kInteger},
    {Section::kGameButton, "image", Value::kInteger},
    {Section::kGameButton, "color", Value::kInteger, 0, kDefaultColor},
    {Section::kGameButton, "shortCut", Value::kInteger},
    {Section::kGameButton, "title", Value::kText, width::kName},
    {Section::kGameButton, "url", Value::kAddress, width::kUrl},
    {Section::kGameButton, "tips", Value::kText, width::kName},
};

// The key of the table; a name it does not declare does not compile.
consteval const Key& KeyOf(Section section, std::string_view name) {
  for (const Key& key : kKeys)
    if (key.section == section && key.name == name) return key;
  throw "cg.txt declares no such key";
}

// [linkN] type: what the launcher makes of the section.
enum class LinkKind {
  kLinkButton = 1,  // opens its url in the desktop's browser
  kMinimize = 2,
  kClose = 3,
  kPageArea = 4,  // an embedded page at url
};

// [gamebuttonN] type: a title-bar button of the game window.
enum class GameButtonKind {
  kLink = 1,  // opens its url in the desktop's browser
  kClose = 5,
  kMaximize = 6,
  kMinimize = 7,
  kBossKey = 8,
  kRestore = 10,
  kSettings = 11,
  kRecharge = 12,  // a link button whose address the page may replace
};

// [menuN] type: an entry of the game window's settings menu.
enum class MenuKind {
  kRelogin = 1,
  kClean = 2,
  kFullScreen = 3,
  kVersion = 4,  // its title followed by the configured version; does nothing
};

// The first argument of the page's JsCallClient.
enum class ScriptCode {
  kClose = 1,
  kRestart = 2,
  kAccepted3 = 3,  // accepted, no effect
  kRechargeUrl = 4,
  kAccepted5 = 5,  // accepted, no effect
  kTitle = 6,
};

// A configured number as a kind; numbers outside the kind's list stay
// numbers (they make a control or entry that does nothing).
template <typename Kind>
constexpr bool Is(int number, Kind kind) {
  return number == static_cast<int>(kind);
}

}  // namespace cfg
