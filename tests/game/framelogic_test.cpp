// The game window's rules without a display: hit codes, where buttons and
// the browser go, size drags, the first restored rectangle, the shortcut
// table, menu texts and how script arguments are read.
#include <gtest/gtest.h>

#include "game/clientcall.h"
#include "game/framelogic.h"
#include "game/gamedialog.h"
#include "platform/window.h"

using namespace fw;
using game::Command;

namespace {

// The demo frame: title bar 27 high, top corners 6 x 27, bottom corners
// 4 x 5, side borders 3 wide, bottom border 3 high.
game::EdgeSizes DemoEdges() {
  game::EdgeSizes e;
  e.w = {0, 6, 100, 6, 3, 3, 4, 20, 4};
  e.h = {0, 27, 27, 27, 20, 20, 5, 3, 5};
  return e;
}

TEST(GameFrameLogic, HitTestHasBordersAndCornersButNoTopZone) {
  const game::EdgeSizes e = DemoEdges();
  const Rect r{100, 50, 958, 650};  // L, T, R, B
  struct Case {
    int x, y, hit;
  } cases[] = {
      {110, 55, HTCLIENT},      // title bar: dragged by the client, not a top border
      {500, 50, HTCLIENT},      // the very top edge
      {106, 77, HTTOPLEFT},     // corner extends to the corner slice's size
      {107, 77, HTCLIENT},
      {953, 60, HTTOPRIGHT},
      {102, 150, HTLEFT},
      {955, 300, HTRIGHT},
      {104, 646, HTBOTTOMLEFT},
      {954, 646, HTBOTTOMRIGHT},
      {500, 648, HTBOTTOM},
      {500, 646, HTCLIENT},
      {500, 300, HTCLIENT},
  };
  for (const Case& c : cases) EXPECT_EQ(game::HitTest(e, r, {c.x, c.y}), c.hit) << c.x << "," << c.y;
}

TEST(GameFrameLogic, BorderHitsBecomeSizeCommandsAndCursors) {
  EXPECT_EQ(game::SizeCommandForHit(HTLEFT), 0xF001u);
  EXPECT_EQ(game::SizeCommandForHit(HTBOTTOMRIGHT), 0xF008u);
  EXPECT_EQ(game::SizeCommandForHit(HTCLIENT), 0u);
  EXPECT_EQ(game::SizeCommandForHit(HTCAPTION), 0u);
  EXPECT_EQ(fw::CursorForHit(HTLEFT), IDC_SIZEWE);
  EXPECT_EQ(fw::CursorForHit(HTBOTTOM), IDC_SIZENS);
  EXPECT_EQ(fw::CursorForHit(HTBOTTOMRIGHT), IDC_SIZENWSE);
  EXPECT_EQ(fw::CursorForHit(HTBOTTOMLEFT), IDC_SIZENESW);
  EXPECT_EQ(fw::CursorForHit(HTCLIENT), IDC_ARROW);
}

TEST(GameFrameLogic, ButtonsCountFromTheRightBorderOrTheWindowEdge) {
  const game::EdgeSizes e = DemoEdges();
  EXPECT_EQ(game::ButtonLeft(e, 858, -28, false), 827);
  EXPECT_EQ(game::ButtonLeft(e, 1920, -28, true), 1892);
  EXPECT_EQ(game::BrowserRect(e, 858, 600, false), (Rect{3, 27, 855, 597}));
  EXPECT_EQ(game::BrowserRect(e, 1920, 1040, true), (Rect{0, 27, 1920, 1040}));
}

TEST(GameFrameLogic, SizeDragBelowTheMinimumPushesTheOppositeEdge) {
  const Rect start{100, 100, 900, 700};
  Rect fromLeft = game::SizeDragRect(start, SC_SIZE + 1, 300, 0);
  EXPECT_EQ(fromLeft, (Rect{400, 100, 900, 700}));
  game::ApplyMinimumSize(fromLeft, 800, 600);
  EXPECT_EQ(fromLeft, (Rect{400, 100, 1200, 700}));  // left follows the pointer, right moves out

  Rect fromTopLeft = game::SizeDragRect(start, SC_SIZE + 4, -50, 120);
  game::ApplyMinimumSize(fromTopLeft, 800, 600);
  EXPECT_EQ(fromTopLeft, (Rect{50, 220, 900, 820}));

  Rect growing = game::SizeDragRect(start, SC_SIZE + 8, 40, 30);
  game::ApplyMinimumSize(growing, 800, 600);
  EXPECT_EQ(growing, (Rect{100, 100, 940, 730}));
}

TEST(GameFrameLogic, FirstRestoreIsCentredInTheWorkArea) {
  EXPECT_EQ(game::CentredRestoreRect({0, 0, 1600, 1000}, 800, 600), (Rect{400, 200, 1200, 800}));
  // A panel on the left: centred in what is left of the screen.
  EXPECT_EQ(game::CentredRestoreRect({40, 0, 1640, 1000}, 800, 600), (Rect{440, 200, 1240, 800}));
  // Narrower than the configured width: starts at the work area's left and is wider than it.
  EXPECT_EQ(game::CentredRestoreRect({0, 0, 700, 500}, 800, 600), (Rect{0, 0, 800, 600}));
  EXPECT_EQ(game::CentredRestoreRect({0, 0, 1001, 801}, 800, 600), (Rect{100, 100, 900, 700}));
}

TEST(GameFrameLogic, EdgeIndexesOutsideTheListNameNoSlice) {
  const std::vector<PicConfig> pics(3);
  const std::vector<std::int32_t> edges = {1, 3, 0, 4, -2, 2, 3, 1};
  std::string error;
  EXPECT_EQ(game::EdgePicIndex(edges, pics, 1, &error), 1);
  EXPECT_EQ(game::EdgePicIndex(edges, pics, 2, &error), 3);
  for (int slice : {3, 4, 5}) {
    EXPECT_EQ(game::EdgePicIndex(edges, pics, slice, &error), -1) << slice;
    EXPECT_NE(error.find("edgeImage" + std::to_string(slice)), std::string::npos) << error;
  }
}

TEST(GameFrameLogic, ShortcutTableLetsMenuEntriesWinAndIgnoresOtherKeys) {
  auto button = [](int type, int key, int image = 9) {
    GameButton b;
    b.type = type;
    b.shortCut = key;
    b.image = image;
    return b;
  };
  auto menu = [](int type, int key) {
    MenuConfig m;
    m.type = type;
    m.shortCut = key;
    return m;
  };
  const std::vector<GameButton> buttons = {
      button(8, 9), button(5, 5), button(10, 2), button(6, 2), button(7, 0), button(11, 13),
      button(1, 4),          // a link button has no shortcut
      button(7, 7, 0),       // no button is created for image 0; its key still counts
  };
  const std::vector<MenuConfig> menus = {menu(3, 11), menu(1, 5), menu(2, 9), menu(4, 6)};
  const auto table = game::BuildShortcutTable(buttons, menus);
  EXPECT_EQ(table[5], Command::Relogin);     // the menu entry beats the close button
  EXPECT_EQ(table[9], Command::Clean);       // and the boss key
  EXPECT_EQ(table[11], Command::FullScreen);
  EXPECT_EQ(table[2], Command::Restore);     // restore comes after maximize
  EXPECT_EQ(table[7], Command::Minimize);
  for (int key : {0, 1, 3, 4, 6, 8, 10, 12}) EXPECT_EQ(table[std::size_t(key)], Command::Nothing) << key;
}

TEST(GameFrameLogic, SettingsMenuTextsAndIds) {
  std::vector<MenuConfig> menus(3);
  menus[0] = {"重新登陆(F5)", 1, 5};
  menus[1] = {"Version ", 4, 0};
  menus[2] = {std::string(60, 'a') + "版本", 4, 0};
  const auto entries = game::BuildSettingsMenu(menus, "1.00");
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].id, 2035u);
  EXPECT_EQ(entries[0].text, menus[0].title);
  EXPECT_EQ(entries[1].id, 2038u);
  EXPECT_EQ(entries[1].text, "Version 1.00");  // no separator of its own
  // Width 60 + 4 + 4: cut to 62, not through the second character at 63.
  EXPECT_EQ(entries[2].text, std::string(60, 'a') + "版");
}

// Limits count as cg.txt counts GBK bytes: ASCII 1, every other character
// 2, those GBK cannot hold too; cuts never split a character.
TEST(GameFrameLogic, TextWidthsAndCuts) {
  struct Case {
    std::string text;
    std::size_t width;
    std::size_t cutTo3;  // bytes kept when cut to width 3
  } cases[] = {
      {"abcd", 4, 3},
      {"a中b", 4, 4},          // 1 + 2 fit, b does not
      {"中文", 4, 3},          // one character of three bytes
      {"a😀b", 4, 5},          // the emoji (4 bytes) counts 2
      {"a\xFF\xFE" "b", 4, 3},  // stray bytes count one each
      {"", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(game::TextWidth(c.text), c.width);
    EXPECT_EQ(game::CutToWidth(c.text, 3), c.text.substr(0, c.cutTo3));
  }
}

TEST(GameFrameLogic, ScriptCodesComeFromStringsOnly) {
  struct Case {
    ScriptValue value;
    int code;
  } cases[] = {
      {std::string("1"), 1}, {std::string(" 6"), 6}, {std::string("-3x"), -3}, {std::string("abc"), 0},
      {std::string(""), 0},  {std::int32_t(1), 0},    {6.0, 0},                 {true, 0},
      {nullptr, 0},          {ScriptValue{}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(game::ScriptCode(c.value), c.code) << c.value.index();
}

TEST(GameFrameLogic, ScriptValuesMustBeStringsThatFit) {
  std::string text;
  EXPECT_TRUE(game::ScriptText(std::string("abc"), 255, &text));
  EXPECT_EQ(text, "abc");
  // Characters GBK cannot hold arrive whole.
  EXPECT_TRUE(game::ScriptText(std::string("充值𠀀😀"), 255, &text));
  EXPECT_EQ(text, "充值𠀀😀");
  EXPECT_TRUE(game::ScriptText(std::string(253, 'x') + "中", 255, &text));
  EXPECT_FALSE(game::ScriptText(std::string(254, 'x') + "中", 255, &text));
  EXPECT_TRUE(game::ScriptText(std::string(255, 'x'), 255, &text));
  EXPECT_FALSE(game::ScriptText(std::string(256, 'x'), 255, &text));
  EXPECT_FALSE(game::ScriptText(std::string(300, 'x'), 255, &text));
  EXPECT_FALSE(game::ScriptText(std::int32_t(5), 255, &text));
  EXPECT_EQ(game::ComposeTitle("Game", "abc"), "Game-abc");
  EXPECT_EQ(game::ComposeTitle(std::string(250, 't'), "0123456789").size(), 255u);
  EXPECT_EQ(game::TrayTip(std::string(62, 'a') + "游戏"), std::string(62, 'a') + "游");
}

TEST(GameScriptObject, OffersOnlyJsCallClientAnsweringUndefined) {
  LauncherConfig config;
  CGameDialog dialog(config);
  const HostObject host = game::ClientCallObject(dialog);
  ASSERT_EQ(host.size(), 1u);
  ASSERT_TRUE(host.contains("JsCallClient"));
  EXPECT_FALSE(host.contains("jscallclient"));

  // The answer is undefined, whatever the code does.
  const ScriptValue result = host.at("JsCallClient")({std::string("9"), std::string("x"), std::string("")});
  EXPECT_TRUE(std::holds_alternative<std::monostate>(result));
  EXPECT_FALSE(dialog.IsClosed());
}

}  // namespace
