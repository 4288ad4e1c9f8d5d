#pragma once
// The rules of the game window that need no display: frame geometry, hit
// codes and cursors, where buttons and the browser go, the shortcut table,
// the settings menu texts and how script arguments are read.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "package/launcherconfig.h"
#include "ui/scriptvalue.h"
#include "platform/types.h"

namespace game {

// Widths and heights of the eight edge slices, indexed 1..8 (0 unused).
struct EdgeSizes {
  std::array<int, 9> w{};
  std::array<int, 9> h{};
  int TitleHeight() const { return h[2]; }
};

// Which gamePic entry each edge slice uses: the 1-based index of key
// edgeImageN, or -1 (with a reason in `error`) when it names no entry.
int EdgePicIndex(const std::vector<std::int32_t>& edgeImages, const std::vector<PicConfig>& pics, int slice,
                 std::string* error);

// Hit code of a screen point over a window in the normal state (no top zone).
int HitTest(const EdgeSizes& e, const fw::Rect& window, fw::Point cursor);
// The SC_SIZE command of a border hit code, 0 for any other code.
fw::UINT SizeCommandForHit(int hit);

// Applies the minimum tracking size to a proposed rectangle: a narrow or
// short proposal grows to the right or downwards, whatever edge moved.
void ApplyMinimumSize(fw::Rect& proposal, int minWidth, int minHeight);
// The rectangle a size drag proposes: `start` with the edges of `sizeCommand`
// moved by (dx, dy).
fw::Rect SizeDragRect(const fw::Rect& start, fw::UINT sizeCommand, int dx, int dy);

// Browser rectangle in a W x H window.
fw::Rect BrowserRect(const EdgeSizes& e, int width, int height, bool maximized);
// Left edge of a game button with configured x in a window `width` wide.
int ButtonLeft(const EdgeSizes& e, int width, int configuredX, bool maximized);

// The first restored rectangle: minGameWidth x minGameHeight centred in the
// work area, never left of or above it.
fw::Rect CentredRestoreRect(const fw::Rect& workArea, int minGameWidth, int minGameHeight);

// Commands the F-keys, buttons and menu entries run.
enum class Command { Nothing, Close, BossKey, Settings, Minimize, Maximize, Restore, Clean, Relogin, FullScreen };
// Entry n (1..12) is the command of key Fn. Buttons first, then menu entries,
// so a menu entry wins a key that a button also names.
std::array<Command, 13> BuildShortcutTable(const std::vector<GameButton>& buttons,
                                           const std::vector<MenuConfig>& menus);
// Command of a menu entry type (1 re-login, 2 clean-up, 3 full screen).
Command MenuCommand(int type);

// Command identifiers of the settings menu and the game buttons.
constexpr int kMenuIdBase = 2034;
constexpr int kButtonIdBase = 180;

// Texts are UTF-8, and their limits keep the meaning they have in cg.txt,
// where they count GBK bytes: a character counts 1 when ASCII and 2
// otherwise (a character GBK cannot hold counts 2 as well), so a limit holds
// as many characters as it always did, whatever the script.
std::size_t TextWidth(std::string_view text);
// The longest whole-character prefix of `text` of at most `maxWidth`.
std::string CutToWidth(std::string_view text, std::size_t maxWidth);

struct MenuEntry {
  fw::UINT id = 0;
  std::string text;
};
// One entry per menu record, in order; type 4 shows the title directly
// followed by the version, cut to width 63.
std::vector<MenuEntry> BuildSettingsMenu(const std::vector<MenuConfig>& menus, const std::string& version);

// The tray tip: the configured text cut to width 64.
std::string TrayTip(const std::string& notifyTitle);

// The code of a JsCallClient call from its first script argument: the
// number a string starts with, and 0 for every other type (numbers too).
int ScriptCode(const ScriptValue& first);
// A string argument of at most width maxWidth; false for other types and
// for texts that do not fit.
bool ScriptText(const ScriptValue& value, std::size_t maxWidth, std::string* text);
// The painted title after code 6: configured title, "-", value, cut to width 255.
std::string ComposeTitle(const std::string& title, const std::string& value);

}  // namespace game
