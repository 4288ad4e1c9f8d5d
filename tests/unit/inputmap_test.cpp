// The framework's input tables, without a display: GDK key values and
// modifier states to VK codes and MK_ flags, hit codes to cursors and edges.
#include <gdk/gdk.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/inputmap.h"
#include "platform/window.h"

using namespace fw;

// Each test feeds constants to a lookup function and compares the result with a table of expected
// pairs. Keys are reduced on the way: both cases of a letter share one code, as do the left and
// right modifier keys, and a key without a code gives 0. A border hit code goes through two
// lookups, cursor and drag edge, that have to agree. Unknown input yields a neutral value (0, the
// arrow, -1 or "default") and not an error.
TEST(InputMapTest, KeyValuesBecomeVkCodes) {
  struct Case {
    unsigned keyval;
    UINT vk;
  };
  // The function key codes are consecutive, so F5 is VK_F1 + 4; F13 lies past the supported range
  // and gives 0.
  const Case cases[] = {
      {GDK_KEY_F1, VK_F1},          {GDK_KEY_F5, VK_F1 + 4},     {GDK_KEY_F9, VK_F1 + 8},
      {GDK_KEY_F12, VK_F12},        {GDK_KEY_F13, 0},            {GDK_KEY_a, 'A'},
      {GDK_KEY_z, 'Z'},             {GDK_KEY_A, 'A'},            {GDK_KEY_Z, 'Z'},
      {GDK_KEY_0, '0'},             {GDK_KEY_9, '9'},            {GDK_KEY_Return, VK_RETURN},
      {GDK_KEY_KP_Enter, VK_RETURN}, {GDK_KEY_Escape, VK_ESCAPE}, {GDK_KEY_space, VK_SPACE},
      {GDK_KEY_Tab, VK_TAB},        {GDK_KEY_ISO_Left_Tab, VK_TAB}, {GDK_KEY_BackSpace, VK_BACK},
      {GDK_KEY_Delete, VK_DELETE},  {GDK_KEY_Left, VK_LEFT},     {GDK_KEY_Up, VK_UP},
      {GDK_KEY_Right, VK_RIGHT},    {GDK_KEY_Down, VK_DOWN},     {GDK_KEY_Prior, 0x21},
      {GDK_KEY_Next, 0x22},         {GDK_KEY_End, 0x23},         {GDK_KEY_Home, 0x24},
      {GDK_KEY_Insert, 0x2D},       {GDK_KEY_Shift_L, VK_SHIFT}, {GDK_KEY_Shift_R, VK_SHIFT},
      {GDK_KEY_Control_L, VK_CONTROL}, {GDK_KEY_Control_R, VK_CONTROL}, {GDK_KEY_Alt_L, VK_MENU},
      {GDK_KEY_Alt_R, VK_MENU},
      // Keys the framework does not report.
      {GDK_KEY_Menu, 0},            {GDK_KEY_Super_L, 0},        {GDK_KEY_KP_5, 0},
      {GDK_KEY_exclam, 0},          {GDK_KEY_VoidSymbol, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(input::VkFromKeyval(c.keyval), c.vk) << gdk_keyval_name(c.keyval);
  }
}

TEST(InputMapTest, ModifierStateBecomesMouseKeys) {
  EXPECT_EQ(input::MouseKeys(0), 0u);
  EXPECT_EQ(input::MouseKeys(GDK_BUTTON1_MASK), MK_LBUTTON);
  EXPECT_EQ(input::MouseKeys(GDK_BUTTON2_MASK), MK_MBUTTON);
  EXPECT_EQ(input::MouseKeys(GDK_BUTTON3_MASK), MK_RBUTTON);
  // Flags are combined with a bitwise or, so two modifiers held together give both MK_ bits.
  EXPECT_EQ(input::MouseKeys(GDK_SHIFT_MASK | GDK_CONTROL_MASK), MK_SHIFT | MK_CONTROL);
  // Alt, Super, lock keys and further buttons have no MK_ flag.
  EXPECT_EQ(input::MouseKeys(GDK_BUTTON1_MASK | GDK_MOD1_MASK | GDK_SUPER_MASK | GDK_LOCK_MASK | GDK_MOD2_MASK |
                             GDK_BUTTON4_MASK | GDK_BUTTON5_MASK),
            MK_LBUTTON);
}

// Each border's cursor and drag edge point the same way.
TEST(InputMapTest, HitCodesGiveMatchingCursorAndEdge) {
  struct Case {
    int hit;
    int cursor;
    // An int, because -1 stands for no edge. Zero cannot do that: GDK_WINDOW_EDGE_NORTH_WEST is 0.
    int edge;
  };
  // Opposite borders share a cursor but not an edge: HTLEFT and HTRIGHT both show IDC_SIZEWE, yet
  // drag WEST and EAST.
  const Case cases[] = {
      {HTLEFT, IDC_SIZEWE, GDK_WINDOW_EDGE_WEST},
      {HTRIGHT, IDC_SIZEWE, GDK_WINDOW_EDGE_EAST},
      {HTTOP, IDC_SIZENS, GDK_WINDOW_EDGE_NORTH},
      {HTBOTTOM, IDC_SIZENS, GDK_WINDOW_EDGE_SOUTH},
      {HTTOPLEFT, IDC_SIZENWSE, GDK_WINDOW_EDGE_NORTH_WEST},
      {HTBOTTOMRIGHT, IDC_SIZENWSE, GDK_WINDOW_EDGE_SOUTH_EAST},
      {HTTOPRIGHT, IDC_SIZENESW, GDK_WINDOW_EDGE_NORTH_EAST},
      {HTBOTTOMLEFT, IDC_SIZENESW, GDK_WINDOW_EDGE_SOUTH_WEST},
      // Not borders: the arrow, and no size drag.
      {HTCLIENT, IDC_ARROW, -1},
      {HTCAPTION, IDC_ARROW, -1},
      {HTNOWHERE, IDC_ARROW, -1},
      {HTTRANSPARENT, IDC_ARROW, -1},
      {HTSYSMENU, IDC_ARROW, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fw::CursorForHit(c.hit), c.cursor) << "hit " << c.hit;
    EXPECT_EQ(input::EdgeForHit(c.hit), c.edge) << "hit " << c.hit;
  }
}

TEST(InputMapTest, CursorNamesAreDistinctThemeNames) {
  struct Case {
    int idc;
    // A std::string makes EXPECT_EQ compare the text; two C strings would be compared by address.
    std::string name;
  };
  const Case cases[] = {
      {IDC_ARROW, "default"},        {IDC_IBEAM, "text"},          {IDC_WAIT, "wait"},
      {IDC_SIZENWSE, "nwse-resize"}, {IDC_SIZENESW, "nesw-resize"}, {IDC_SIZEWE, "ew-resize"},
      {IDC_SIZENS, "ns-resize"},     {IDC_SIZEALL, "move"},        {IDC_HAND, "pointer"},
  };
  std::set<std::string> seen;
  for (const Case& c : cases) {
    EXPECT_EQ(input::CursorName(c.idc), c.name) << "IDC " << c.idc;
    seen.insert(input::CursorName(c.idc));
  }
  // A set keeps equal names once, so two cursors with the same name would make it smaller than the
  // table.
  EXPECT_EQ(seen.size(), std::size(cases));
  // An id outside the table falls back to the arrow's name, so "default" alone does not show that
  // an id was known.
  EXPECT_STREQ(input::CursorName(0), "default");
  EXPECT_STREQ(input::CursorName(32650), "default");
}
