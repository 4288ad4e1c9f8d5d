// The skin button on a real window: images per state under real pointer
// input, clicks, links, skins and drawing.
#include <gtk/gtk.h>

#include <memory>

#include "platform/shell.h"
#include "tests/window/testenv.h"
#include "ui/xskinbutton.h"

using namespace fw;
using namespace testenv;

namespace {

constexpr COLORREF kNormal = RGB(200, 50, 50);
constexpr COLORREF kPressed = RGB(50, 160, 60);
constexpr COLORREF kHover = RGB(50, 50, 200);
constexpr COLORREF kFace = RGB(240, 240, 240);

BitmapPtr Solid(int w, int h, COLORREF c) {
  auto b = std::make_unique<Bitmap>(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) b->SetPixel(x, y, 0xFF000000u | (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c));
  }
  return b;
}

// The owner: an opaque toplevel that counts presses and button notifications.
class Owner : public Window {
 public:
  Owner() { CreateEx(0, "owner", WS_POPUP | WS_VISIBLE, {100, 100, 500, 400}, nullptr); }
  bool OnCommand(WPARAM wParam, LPARAM) override {
    if (HIWORD(wParam) == BN_CLICKED) clicked.push_back(int(LOWORD(wParam)));
    return true;
  }
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_LBUTTONDOWN) ++presses;
    return Window::WindowProc(msg, wParam, lParam);
  }
  std::vector<int> clicked;
  int presses = 0;
};

class SkinButtonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    owner = std::make_unique<Owner>();
    ASSERT_TRUE(WaitFor([&] { return owner->PaintCount() > 0; }));
    SetShellOpener([this](const std::string& url) {
      opened.push_back(url);
      return true;
    });
  }
  void TearDown() override {
    SetShellOpener({});
    buttons.clear();
    owner.reset();
    MovePointer(5, 5);
  }
  CxSkinButton* Make(Rect r, int id, DWORD style = 0) {
    buttons.push_back(std::make_unique<CxSkinButton>());
    CxSkinButton* b = buttons.back().get();
    EXPECT_TRUE(b->Create("", WS_CHILD | WS_VISIBLE | style, r, owner.get(), id));
    return b;
  }
  // Screen point of a point in the owner's client area.
  Point Screen(int x, int y) const {
    Point p{x, y};
    owner->ClientToScreen(p);
    return p;
  }
  void MoveTo(int x, int y) { MovePointer(Screen(x, y).x, Screen(x, y).y); }
  // The screen shows a colour near `want` at (x, y), at the latest after a few seconds.
  ::testing::AssertionResult Shows(int x, int y, COLORREF want) {
    const Point p = Screen(x, y);
    const Shot shot = ScreenshotWhen(p.x, p.y, 1, 1, [&](const Shot& s) { return Near(s.At(p.x, p.y), want); });
    const COLORREF got = shot.At(p.x, p.y);
    if (Near(got, want)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "at " << x << "," << y << " got " << Hex(got) << ", want " << Hex(want);
  }
  std::unique_ptr<Owner> owner;
  std::vector<std::unique_ptr<CxSkinButton>> buttons;
  std::vector<std::string> opened;
};

TEST_F(SkinButtonTest, ShowsTheImageOfEachPointerStateAndClicksOnlyWhenReleasedOver) {
  CxSkinButton* b = Make({20, 20, 120, 60}, 7);
  b->ApplySkin({.normal = Solid(100, 40, kNormal), .pressed = Solid(100, 40, kPressed)}, 0, 0, 0);
  CxSkinButton* h = Make({20, 100, 120, 140}, 8);
  h->ApplySkin(
      {.normal = Solid(100, 40, kNormal), .pressed = Solid(100, 40, kPressed), .hover = Solid(100, 40, kHover)}, 0, 0,
      0);
  EXPECT_TRUE(Shows(70, 40, kNormal));

  // Hover without a hover image keeps the normal image.
  MoveTo(70, 40);
  ASSERT_TRUE(WaitFor([&] { return b->IsHoverTracked(); }));
  EXPECT_TRUE(Shows(70, 40, kNormal));

  // Held: pressed image; dragged off: normal; back: pressed; released off: no click.
  ButtonDown();
  EXPECT_FALSE(b->IsHoverTracked());
  EXPECT_TRUE(Shows(70, 40, kPressed));
  MoveTo(200, 40);
  EXPECT_TRUE(Shows(70, 40, kNormal));
  MoveTo(60, 30);
  EXPECT_TRUE(Shows(70, 40, kPressed));
  MoveTo(200, 40);
  ButtonUp();
  Settle(100);
  EXPECT_TRUE(owner->clicked.empty());
  EXPECT_TRUE(Shows(70, 40, kNormal));

  // Pressed and released over it: one click.
  Click(Screen(70, 40).x, Screen(70, 40).y);
  ASSERT_TRUE(WaitFor([&] { return owner->clicked.size() == 1; }));
  EXPECT_EQ(owner->clicked[0], 7);

  // A hover image shows while hovered, and goes when the pointer leaves.
  MoveTo(70, 120);
  ASSERT_TRUE(WaitFor([&] { return h->IsHoverTracked(); }));
  EXPECT_TRUE(Shows(70, 120, kHover));
  MoveTo(300, 250);
  ASSERT_TRUE(WaitFor([&] { return !h->IsHoverTracked(); }));
  EXPECT_TRUE(Shows(70, 120, kNormal));
  EXPECT_EQ(owner->clicked.size(), 1u);
}

TEST_F(SkinButtonTest, LinkOpensOnEachPressWithSemicolonsAsAmpersandsAndOnlyForWebAddresses) {
  CxSkinButton* b = Make({20, 20, 120, 60}, 9);
  b->ApplySkin({.normal = Solid(100, 40, kNormal), .pressed = Solid(100, 40, kPressed)}, 0, 0, 0);
  b->SetLinkUrl("http://127.0.0.1:8080/pay?user=a;server=3;x=");
  EXPECT_EQ(b->GetLinkUrl(), "http://127.0.0.1:8080/pay?user=a&server=3&x=");
  Settle(100);
  MoveTo(70, 40);
  ButtonDown();
  // Opened on the press, before the click completes.
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], "http://127.0.0.1:8080/pay?user=a&server=3&x=");
  ButtonUp();
  Settle(GetDoubleClickTime() + 100);
  // A double click is two presses: two more openings.
  ButtonDown();
  ButtonUp();
  ButtonDown();
  ButtonUp();
  EXPECT_TRUE(WaitFor([&] { return opened.size() == 3; }));
  Settle(100);
  EXPECT_EQ(opened.size(), 3u);

  for (const char* bad : {"file:///etc/passwd", "javascript:alert(1)", "ftp://127.0.0.1/x", "httpx://a"}) {
    b->SetLinkUrl(bad);
    b->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    b->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    EXPECT_EQ(opened.size(), 3u) << bad;
  }
  b->SetLinkUrl("HTTPS://127.0.0.1/a;b");
  b->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  b->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  ASSERT_EQ(opened.size(), 4u);
  EXPECT_EQ(opened.back(), "HTTPS://127.0.0.1/a&b");
}

TEST_F(SkinButtonTest, IsAnOwnerDrawnPushButtonThatClicksOnSpace) {
  CxSkinButton* push = Make({10, 90, 60, 120}, 25);
  EXPECT_EQ(push->GetStyle() & BS_TYPEMASK, BS_OWNERDRAW);
  push->SendMessage(WM_KEYDOWN, VK_SPACE, 0);
  push->SendMessage(WM_KEYUP, VK_SPACE, 0);
  EXPECT_EQ(owner->clicked, std::vector<int>{25});
}

TEST_F(SkinButtonTest, LosingTheFocusWhileHeldReleasesTheMouse) {
  CxSkinButton* b = Make({10, 10, 60, 40}, 34);
  CxSkinButton* other = Make({100, 10, 150, 40}, 35);
  b->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  ASSERT_EQ(Window::GetCapture(), b);
  EXPECT_TRUE(b->IsMousePressed());
  EXPECT_TRUE(b->GetState() & BST_PUSHED);
  other->SetFocus();
  EXPECT_EQ(Window::GetCapture(), nullptr);
  EXPECT_FALSE(b->IsMousePressed());
  EXPECT_FALSE(b->GetState() & BST_PUSHED);
  b->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  EXPECT_TRUE(owner->clicked.empty());
}

TEST_F(SkinButtonTest, ApplySkinClampsItsArguments) {
  CxSkinButton* b = Make({10, 10, 60, 40}, 30);
  struct Case {
    short stretch, inset;
    short wantStretch, wantInset;
  } cases[] = {{7, 0, 2, 0}, {-1, 0, 0, 0}, {1, -3, 1, 0}, {2, 5, 2, 5}, {0, 0, 0, 0}};
  for (const Case& c : cases) {
    b->ApplySkin({.normal = Solid(4, 4, kNormal)}, c.stretch, 1, c.inset);
    EXPECT_EQ(b->GetStretchMode(), c.wantStretch) << c.stretch;
    EXPECT_EQ(b->GetFocusInset(), c.wantInset) << c.inset;
  }
  // The window keeps its size.
  EXPECT_EQ(b->GetWindowRect().Width(), 50);
}

TEST_F(SkinButtonTest, TooltipIsCreatedOnceAndItsTextReplaced) {
  CxSkinButton* b = Make({10, 10, 60, 40}, 33);
  EXPECT_FALSE(b->GetToolTip().IsCreated());
  b->SetTipText("Recharge");
  EXPECT_TRUE(b->GetToolTip().IsActive());
  g_autofree gchar* first = gtk_widget_get_tooltip_text(b->GetClient());
  EXPECT_STREQ(first, "Recharge");
  b->SetTipText("Official site");
  g_autofree gchar* second = gtk_widget_get_tooltip_text(b->GetClient());
  EXPECT_STREQ(second, "Official site");
}

// --- the drawing algorithm, into a context of the button's size ---

class SkinDrawTest : public SkinButtonTest {
 protected:
  // Draws `b` with the given item state into a context prefilled in grey.
  std::unique_ptr<DC> Draw(CxSkinButton* b, UINT state) {
    const Rect r = b->GetClientRect();
    auto dc = std::make_unique<DC>(r.Width(), r.Height());
    dc->FillSolidRect(r, RGB(128, 128, 128));
    DRAWITEMSTRUCT dis;
    dis.itemState = state;
    dis.hDC = dc.get();
    dis.rcItem = r;
    dis.hwndItem = b;
    b->DrawItem(&dis);
    return dc;
  }
};

// A 2 x 2 bitmap: red, green / blue, white.
BitmapPtr Quad() {
  auto b = std::make_unique<Bitmap>(2, 2);
  b->SetPixel(0, 0, 0xFFFF0000u);
  b->SetPixel(1, 0, 0xFF00FF00u);
  b->SetPixel(0, 1, 0xFF0000FFu);
  b->SetPixel(1, 1, 0xFFFFFFFFu);
  return b;
}

TEST_F(SkinDrawTest, StretchModesPlaceTheImageBitExact) {
  CxSkinButton* b = Make({0, 0, 5, 4}, 40);
  const COLORREF red = RGB(255, 0, 0), green = RGB(0, 255, 0), blue = RGB(0, 0, 255), white = RGB(255, 255, 255),
                 grey = RGB(128, 128, 128);
  struct Case {
    short mode;
    std::vector<COLORREF> pixels;  // 5 x 4, row by row
  } cases[] = {
      {0, {red, green, grey, grey, grey, blue, white, grey, grey, grey,
           grey, grey, grey, grey, grey, grey, grey, grey, grey, grey}},
      {1, {red, red, red, green, green, red, red, red, green, green,
           blue, blue, blue, white, white, blue, blue, blue, white, white}},
      {2, {red, green, red, green, red, blue, white, blue, white, blue,
           red, green, red, green, red, blue, white, blue, white, blue}},
  };
  for (const Case& c : cases) {
    b->ApplySkin({.normal = Quad()}, c.mode, 0, 0);
    auto dc = Draw(b, 0);
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 5; ++x) {
        EXPECT_EQ(dc->GetColor(x, y), c.pixels[y * 5 + x]) << "mode " << c.mode << " at " << x << "," << y;
      }
    }
  }
}

TEST_F(SkinDrawTest, StatesPickTheirImageOrTheFaceColour) {
  CxSkinButton* b = Make({0, 0, 8, 8}, 42);
  // Normal only: disabled falls back to it; pressed without an image is the face colour.
  b->ApplySkin({.normal = Solid(8, 8, kNormal)}, 1, 0, 0);
  EXPECT_EQ(Draw(b, 0)->GetColor(4, 4), kNormal);
  EXPECT_EQ(Draw(b, ODS_DISABLED)->GetColor(4, 4), kNormal);
  EXPECT_EQ(Draw(b, ODS_SELECTED)->GetColor(4, 4), kFace);
  EXPECT_EQ(Draw(b, ODS_FOCUS)->GetColor(4, 4), kNormal);
  // Disabled wins over pressed.
  b->ApplySkin({.normal = Solid(8, 8, kNormal), .pressed = Solid(8, 8, kPressed), .disabled = Solid(8, 8, kHover)}, 1,
               0, 0);
  EXPECT_EQ(Draw(b, ODS_DISABLED | ODS_SELECTED)->GetColor(4, 4), kHover);  // the disabled image
  EXPECT_EQ(Draw(b, ODS_SELECTED)->GetColor(4, 4), kPressed);
  // No images at all: the face colour.
  b->ApplySkin({}, 1, 0, 0);
  EXPECT_EQ(Draw(b, 0)->GetColor(4, 4), kFace);
}

TEST_F(SkinDrawTest, CaptionInItsColourAndFocusRectangleAtTheInset) {
  CxSkinButton* b = Make({0, 0, 80, 30}, 43);
  b->ApplySkin({.normal = Solid(80, 30, RGB(255, 255, 255))}, 1, 0, 4);
  b->SetWindowText("MMMM");
  EXPECT_EQ(b->SetCaptionColor(RGB(200, 0, 0)), GetSysColor(COLOR_BTNTEXT));
  auto dc = Draw(b, ODS_FOCUS);
  // Red text antialiased on white: red clearly above the equal green and blue.
  int captionPixels = 0;
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 80; ++x) {
      const COLORREF c = dc->GetColor(x, y);
      captionPixels += GetRValue(c) - GetGValue(c) > 100 && GetGValue(c) == GetBValue(c);
    }
  }
  EXPECT_GT(captionPixels, 10);
  // The focus rectangle's dots invert the white image at the inset.
  EXPECT_EQ(dc->GetColor(4, 4), RGB(0, 0, 0));
  EXPECT_EQ(dc->GetColor(3, 3), RGB(255, 255, 255));
  EXPECT_EQ(Draw(b, 0)->GetColor(4, 4), RGB(255, 255, 255));
}

}  // namespace
