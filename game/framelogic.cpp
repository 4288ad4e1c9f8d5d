/*
 * Calculates the game window's geometry, shortcuts and texts from its arguments alone, keeping no
 * state between calls. Edge slice sizes drive hit testing and the placement of browser and
 * buttons. A border hit becomes a size command, which SizeDragRect turns into a rectangle that
 * ApplyMinimumSize can correct. TextWidth and CutToWidth measure through the same CharacterAt, so
 * a text that fits one limit is not cut by the other.
 */
#include "game/framelogic.h"

#include <algorithm>

#include "platform/utf8.h"

using namespace fw;

namespace game {

int EdgePicIndex(const std::vector<std::int32_t>& edgeImages, const std::vector<PicConfig>& pics, int slice,
                 std::string* error) {
  // Slice 1 reads element 0. Slice 0 wraps to a huge value here, but the slice < 1 test catches it
  // before n is used.
  const std::size_t n = static_cast<std::size_t>(slice - 1);
  if (slice < 1 || n >= edgeImages.size()) {
    if (error) *error = "edgeImage" + std::to_string(slice) + " is not configured";
    return -1;
  }
  const std::int32_t index = edgeImages[n];
  if (index < 1 || static_cast<std::size_t>(index) > pics.size()) {
    if (error) {
      *error = "edgeImage" + std::to_string(slice) + "=" + std::to_string(index) + " names no gamePic (there are " +
               std::to_string(pics.size()) + ")";
    }
    return -1;
  }
  return index;
}

// Corners come before sides, because a point in a corner can also pass a side's test. Bounds are
// inclusive: with left 0 and w[4] 5, x = 5 is still HTLEFT.
int HitTest(const EdgeSizes& e, const Rect& r, Point p) {
  if (p.x <= r.left + e.w[1] && p.y <= r.top + e.h[1]) return HTTOPLEFT;
  if (p.x >= r.right - e.w[3] && p.y <= r.top + e.h[3]) return HTTOPRIGHT;
  if (p.x <= r.left + e.w[6] && p.y >= r.bottom - e.h[6]) return HTBOTTOMLEFT;
  if (p.x >= r.right - e.w[8] && p.y >= r.bottom - e.h[8]) return HTBOTTOMRIGHT;
  if (p.x <= r.left + e.w[4]) return HTLEFT;
  if (p.x >= r.right - e.w[5]) return HTRIGHT;
  if (p.y >= r.bottom - e.h[7]) return HTBOTTOM;
  return HTCLIENT;
}

UINT SizeCommandForHit(int hit) {
  if (hit < HTLEFT || hit > HTBOTTOMRIGHT) return 0;
  // The border hit codes are consecutive, in the order of the cases in SizeDragRect: HTTOPLEFT is
  // 13 and HTLEFT 10, so 13 - 10 + 1 = 4, top left.
  return SC_SIZE + UINT(hit - HTLEFT + 1);
}

void ApplyMinimumSize(Rect& r, int minWidth, int minHeight) {
  if (r.Width() < minWidth) r.right = r.left + minWidth;
  if (r.Height() < minHeight) r.bottom = r.top + minHeight;
}

// A drag past the opposite edge yields a negative width or height; ApplyMinimumSize with positive
// minimums makes it valid again. An unknown command returns start unchanged.
Rect SizeDragRect(const Rect& start, UINT sizeCommand, int dx, int dy) {
  Rect r = start;
  switch (sizeCommand - SC_SIZE) {
    case 1: r.left += dx; break;                   // left
    case 2: r.right += dx; break;                  // right
    case 3: r.top += dy; break;                    // top
    case 4: r.left += dx; r.top += dy; break;      // top left
    case 5: r.right += dx; r.top += dy; break;     // top right
    case 6: r.bottom += dy; break;                 // bottom
    case 7: r.left += dx; r.bottom += dy; break;   // bottom left
    case 8: r.right += dx; r.bottom += dy; break;  // bottom right
    default: break;
  }
  return r;
}

// The last two values are right and bottom coordinates, not sizes. A maximized window drops the
// side and bottom insets but keeps the title height.
Rect BrowserRect(const EdgeSizes& e, int width, int height, bool maximized) {
  if (maximized) return {0, e.h[2], width, height};
  return {e.w[4], e.h[2], width - e.w[5], height - e.h[7]};
}

int ButtonLeft(const EdgeSizes& e, int width, int configuredX, bool maximized) {
  // Added in long long so that a large configured x cannot overflow int. Width 1000, x -120 and
  // w[5] 8 give 872, or 880 when maximized.
  const long long left = static_cast<long long>(width) + configuredX;
  return SaturateInt(maximized ? left : left - e.w[5]);
}

Rect CentredRestoreRect(const Rect& work, int minGameWidth, int minGameHeight) {
  // A work area 800 wide with a minimum of 1000 gives -100, raised to 0, so the excess runs off
  // the right side.
  const int left = std::max((work.Width() - minGameWidth) / 2, 0);
  const int top = std::max((work.Height() - minGameHeight) / 2, 0);
  return {work.left + left, work.top + top, work.left + left + minGameWidth, work.top + top + minGameHeight};
}

std::array<Command, 13> BuildShortcutTable(const std::vector<GameButton>& buttons,
                                           const std::vector<MenuConfig>& menus) {
  // Value initialization sets each entry to Command::Nothing, which is what unclaimed keys and the
  // unused entry 0 keep.
  std::array<Command, 13> table{};
  // Later kinds win a key that two kinds claim: this order is the one
  // players of existing skins know.
  using B = cfg::GameButtonKind;
  const std::pair<B, Command> buttonOrder[] = {{B::kClose, Command::Close},       {B::kBossKey, Command::BossKey},
                                               {B::kSettings, Command::Settings}, {B::kMinimize, Command::Minimize},
                                               {B::kMaximize, Command::Maximize}, {B::kRestore, Command::Restore}};
  // Kinds form the outer loop, so their order decides a conflict, not the order of the records.
  // Within one kind the last record wins.
  for (const auto& [kind, command] : buttonOrder) {
    for (const GameButton& b : buttons) {
      if (cfg::Is(b.type, kind) && b.shortCut >= 1 && b.shortCut <= 12) table[std::size_t(b.shortCut)] = command;
    }
  }
  using M = cfg::MenuKind;
  for (M kind : {M::kClean, M::kRelogin, M::kFullScreen}) {
    for (const MenuConfig& m : menus) {
      if (cfg::Is(m.type, kind) && m.shortCut >= 1 && m.shortCut <= 12)
        table[std::size_t(m.shortCut)] = MenuCommand(m.type);
    }
  }
  return table;
}

// The version entry and unknown types run no command.
Command MenuCommand(int type) {
  switch (static_cast<cfg::MenuKind>(type)) {
    case cfg::MenuKind::kRelogin: return Command::Relogin;
    case cfg::MenuKind::kClean: return Command::Clean;
    case cfg::MenuKind::kFullScreen: return Command::FullScreen;
    default: return Command::Nothing;
  }
}

namespace {

// The width of the character that starts `text`, and its length in bytes
// (a byte that opens no well-formed character counts as one character).
std::size_t CharacterAt(std::string_view text, std::size_t* width) {
  char32_t code = 0;
  const std::size_t length = utf8::Sequence(text, &code);
  *width = length <= 1 ? 1 : 2;
  // Never 0, so the loops in TextWidth and CutToWidth advance on malformed bytes too.
  return length ? length : 1;
}

}  // namespace

std::size_t TextWidth(std::string_view text) {
  std::size_t total = 0;
  while (!text.empty()) {
    std::size_t width = 0;
    text.remove_prefix(CharacterAt(text, &width));
    total += width;
  }
  return total;
}

// With maxWidth 2, "aé" keeps only "a": its width is 1, and é would bring the total to 3.
std::string CutToWidth(std::string_view text, std::size_t maxWidth) {
  std::size_t kept = 0, total = 0;
  while (kept < text.size()) {
    std::size_t width = 0;
    const std::size_t length = CharacterAt(text.substr(kept), &width);
    if (total + width > maxWidth) break;
    total += width;
    kept += length;
  }
  return std::string(text.substr(0, kept));
}

std::vector<MenuEntry> BuildSettingsMenu(const std::vector<MenuConfig>& menus, const std::string& version) {
  std::vector<MenuEntry> entries;
  for (const MenuConfig& m : menus) {
    MenuEntry e;
    // The identifier depends on the type alone: type 3 gives 2037, and records of one type share
    // it.
    e.id = UINT(kMenuIdBase + m.type);
    e.text = cfg::Is(m.type, cfg::MenuKind::kVersion) ? CutToWidth(m.title + version, 63) : m.title;
    entries.push_back(std::move(e));
  }
  return entries;
}

std::string TrayTip(const std::string& notifyTitle) { return CutToWidth(notifyTitle, 64); }

// A result of 0 does not tell a string starting with 0 from an argument of another type.
int ScriptCode(const ScriptValue& first) {
  const std::string* text = AsString(first);
  return text ? AtoI(text->c_str()) : 0;
}

// On refusal *text keeps its old value; on success text must not be null.
bool ScriptText(const ScriptValue& value, std::size_t maxWidth, std::string* text) {
  const std::string* given = AsString(value);
  if (!given || TextWidth(*given) > maxWidth) return false;
  *text = *given;
  return true;
}

std::string ComposeTitle(const std::string& title, const std::string& value) {
  // The limit covers the whole, so a title already 255 wide leaves no room for the dash or the
  // value.
  return CutToWidth(title + "-" + value, 255);
}

}  // namespace game
