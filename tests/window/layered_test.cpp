// The translucent dialog and its colour-keyed control layer, on screen.
#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "core/standarddialog.h"
#include "core/translucentdialog.h"
#include "tests/window/testenv.h"
#include "ui/xskinbutton.h"

using namespace fw;
using namespace testenv;

namespace {

// Ids under which RegisterTemplates stores the two dialog templates; the constructors of the test
// dialogs refer to them.
constexpr UINT kTranslucentTemplate = 129;
constexpr UINT kLayerTemplate = 102;
// The layer shows nothing where a pixel has exactly this colour. The picture's zones and the
// backdrop use other colours, so a leaked key pixel is noticed.
constexpr COLORREF kKey = RGB(0, 255, 0);
constexpr COLORREF kBackdrop = RGB(0, 128, 128);
constexpr int kW = 320, kH = 200;

// Zones of the generated picture.
constexpr COLORREF kOpaque = RGB(30, 60, 200);      // x < 160, y < 120, alpha 255
constexpr COLORREF kHalf = RGB(220, 40, 40);        // x >= 160, y < 120, alpha 128
constexpr COLORREF kRamp = RGB(250, 200, 40);       // y >= 120, alpha rising left to right
// Lies in the half-alpha zone and away from the layer's controls, so the backdrop shows and takes
// clicks there.
constexpr Point kHole{240, 60};                     // alpha-0 disc of radius 20
constexpr int kHoleRadius = 20;
constexpr int kCorner = 16;                         // alpha-0 rounded corners

void RegisterTemplates() {
  // The rectangle is 320 by 200, the size of the picture. The caption styles count for the
  // centring and are gone from the finished window.
  RegisterDialogTemplate(kTranslucentTemplate,
                         {Rect{100, 80, 420, 280}, WS_CAPTION | WS_SYSMENU, 0, "translucent"});
  // The template's 100 by 100 is not the final size: the layer takes over the rectangle of the
  // picture window.
  RegisterDialogTemplate(kLayerTemplate, {Rect{0, 0, 100, 100}, WS_POPUP | WS_VISIBLE | WS_SYSMENU | DS_SETFONT, 0, ""});
}

std::unique_ptr<Picture> MakePicture() {
  auto bmp = std::make_unique<Bitmap>(kW, kH);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      COLORREF c;
      int a;
      if (y < 120) {
        c = x < 160 ? kOpaque : kHalf;
        a = x < 160 ? 255 : 128;
      } else {
        c = kRamp;
        // Runs from 0 at the left edge to 255 at x 319. Integer division gives 15 at x 20 and 239
        // at x 300, and the screen test repeats the same formula.
        a = x * 255 / (kW - 1);
      }
      const int hx = x - kHole.x, hy = y - kHole.y;
      // Comes after the zone colours, since it overrides their alpha; the colour below is kept.
      if (hx * hx + hy * hy < kHoleRadius * kHoleRadius) a = 0;
      // Rounded corners.
      const int cx = x < kCorner ? kCorner - x : (x >= kW - kCorner ? x - (kW - kCorner - 1) : 0);
      // Distance into the corner zone, 16 at the outermost pixel down to 1 at the innermost, and 0
      // between the corners.
      const int cy = y < kCorner ? kCorner - y : (y >= kH - kCorner ? y - (kH - kCorner - 1) : 0);
      // Both distances must be positive, or the straight edges would be cut too. At pixel 1, 1
      // both are 15, and 450 exceeds 256, so it is transparent.
      if (cx > 0 && cy > 0 && cx * cx + cy * cy > kCorner * kCorner) a = 0;
      // Packs alpha, red, green and blue from the top byte down. COLORREF keeps red in its lowest
      // byte, so the channels are taken out one by one. The colour is not multiplied by alpha.
      bmp->SetPixel(x, y, (std::uint32_t(a) << 24) | (std::uint32_t(GetRValue(c)) << 16) |
                              (std::uint32_t(GetGValue(c)) << 8) | GetBValue(c));
    }
  }
  return Picture::FromBitmap(std::move(bmp));
}

// What straight-alpha colour `c` at alpha `a` shows over the backdrop.
COLORREF Over(COLORREF c, int a, COLORREF bg) {
  // Adding 127 rounds the division instead of cutting it off. Red 220 at alpha 128 over 0 gives
  // 28287 / 255, which is 110.
  auto ch = [&](int s, int d) { return (s * a + d * (255 - a) + 127) / 255; };
  return RGB(ch(GetRValue(c), GetRValue(bg)), ch(GetGValue(c), GetGValue(bg)), ch(GetBValue(c), GetBValue(bg)));
}

// A child of the layer: left half in the key colour, right half one step off.
class KeyPatch : public Window {
 public:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_PAINT) {
      // In this framework WM_PAINT carries the drawing context in wParam.
      auto* dc = reinterpret_cast<DC*>(wParam);
      const Rect r = GetClientRect();
      dc->FillSolidRect({0, 0, r.Width() / 2, r.Height()}, kKey);
      // Red differs from the key by one, so a keying that allowed any tolerance would make this
      // half vanish.
      dc->FillSolidRect({r.Width() / 2, 0, r.Width(), r.Height()}, RGB(1, 255, 0));
      return 0;
    }
    if (msg == WM_LBUTTONDOWN) presses.push_back({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    return Window::WindowProc(msg, wParam, lParam);
  }
  std::vector<Point> presses;
};

class TestLayer : public CStandardDialog {
 public:
  explicit TestLayer(Window* parent) : CStandardDialog(kLayerTemplate, kKey, parent) {}
  void OnInitDialog() override {
    // The base class sets up the dialog first; the controls are then created as children of the
    // finished window.
    CStandardDialog::OnInitDialog();
    // The patch covers x 20 to 120 of the layer, so its key-coloured half ends at x 70. The screen
    // and click tests pick x 40 and x 100 for the two halves.
    patch.CreateEx(0, "", WS_CHILD | WS_VISIBLE, {20, 20, 120, 60}, this, 300);
    // A skinned button, as the launcher puts its links on the layer.
    auto normal = std::make_unique<Bitmap>(100, 36);
    auto pressed = std::make_unique<Bitmap>(100, 36);
    for (int y = 0; y < 36; ++y) {
      for (int x = 0; x < 100; ++x) {
        const bool border = x < 2 || y < 2 || x >= 98 || y >= 34;
        normal->SetPixel(x, y, border ? 0xFF202020u : 0xFFF0C040u);
        pressed->SetPixel(x, y, border ? 0xFF202020u : 0xFFC09020u);
      }
    }
    button.Create("", WS_CHILD | WS_VISIBLE, {20, 140, 120, 176}, this, 150);
    // The images move into the button, which owns them from here on.
    button.ApplySkin({.normal = std::move(normal), .pressed = std::move(pressed)}, 0, 0, 0);
    button.SetWindowText("Start");
  }
  bool OnCommand(WPARAM wParam, LPARAM lParam) override {
    // Counted before the base class sees the command, so the count does not depend on what the
    // base does with it.
    if (LOWORD(wParam) == 150) ++clicks;
    return CStandardDialog::OnCommand(wParam, lParam);
  }
  KeyPatch patch;
  CxSkinButton button;
  int clicks = 0;
};

class TestTranslucent : public CTranslucentDialog {
 public:
  TestTranslucent() : CTranslucentDialog(kTranslucentTemplate, MakePicture(), nullptr) {}
  std::unique_ptr<CStandardDialog> CreateControlLayer() override {
    // The base class receives ownership; layer is a plain pointer kept so that tests can reach the
    // patch, the button and the click count.
    auto made = std::make_unique<TestLayer>(this);
    layer = made.get();
    return made;
  }
  void InitLayerChildren() override {
    ++initChildren;
    // Lets a test act while the dialog is being created, before a modal loop has started.
    if (onInitChildren) onInitChildren();
  }
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_LBUTTONDOWN) presses.push_back({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    // Recorded before the base class handles the message, because handling it may take the layer
    // down.
    if (msg == WM_CLOSE) layerAliveAtClose = layer && layer->IsAlive() && layer->IsWindowVisible();
    return CTranslucentDialog::WindowProc(msg, wParam, lParam);
  }
  TestLayer* layer = nullptr;
  int initChildren = 0;
  std::function<void()> onInitChildren;
  std::vector<Point> presses;
  bool layerAliveAtClose = false;
};

class LayeredTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterTemplates();
    // Created before the dialog, so that the dialog opens above it and the known colour shows
    // through.
    backdrop = std::make_unique<Backdrop>(kBackdrop);
    Settle(100);
  }
  void TearDown() override {
    // The dialog goes before the backdrop it lies on.
    dlg.reset();
    backdrop.reset();
    Settle(50);
  }
  // Creates the dialog modeless and shows it, as a modal run would.
  void Open(bool draggable = true) {
    dlg = std::make_unique<TestTranslucent>();
    dlg->SetDraggable(draggable);
    // Inside a helper, a failed ASSERT leaves this function but not the test that called it.
    ASSERT_TRUE(dlg->Create());
    dlg->ShowWindow(SW_SHOW);
    Settle(200);
  }
  // Turns picture coordinates into screen coordinates from the window's present position, so
  // results from before a move are out of date after it.
  Point At(int x, int y) const {
    const Rect r = dlg->GetWindowRect();
    return {r.left + x, r.top + y};
  }
  std::unique_ptr<Backdrop> backdrop;
  std::unique_ptr<TestTranslucent> dlg;
};

TEST_F(LayeredTest, CentresOnTheWorkAreaAndKeepsTheLayerOverIt) {
  Open();
  const Rect work = GetWorkArea();
  // The caption-and-frame template adds 6 x 29 pixels, so the window sits
  // 3 left and 14 up of the exact centre.
  const Rect expect{work.left + (work.Width() - (kW + 6)) / 2, work.top + (work.Height() - (kH + 29)) / 2, 0, 0};
  // Centred with the frame included, but shown at picture size. On a work area 1024 wide the left
  // edge is (1024 - 326) / 2 = 349, not 352.
  EXPECT_EQ(dlg->GetWindowRect(), (Rect{expect.left, expect.top, expect.left + kW, expect.top + kH}));
  ASSERT_NE(dlg->GetControlLayer(), nullptr);
  EXPECT_EQ(dlg->GetControlLayer()->GetWindowRect(), dlg->GetWindowRect());
  EXPECT_EQ(dlg->initChildren, 1);
  // Creating and showing the dialog composes the picture once.
  EXPECT_EQ(dlg->RenderCount(), 1);
  // The template's caption bits must be gone and WS_POPUP set, although the template does not name
  // it.
  EXPECT_EQ(dlg->GetStyle() & (WS_POPUP | WS_CAPTION), WS_POPUP);
  // Any move or size of the picture window carries the layer along.
  dlg->MoveWindow(300, 200, kW + 40, kH + 10);
  EXPECT_EQ(dlg->GetControlLayer()->GetWindowRect(), (Rect{300, 200, 340 + kW, 210 + kH}));
  // With SWP_NOSIZE the zeros for width and height are ignored, so the size from the move before
  // remains.
  dlg->SetWindowPos(310, 220, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  EXPECT_EQ(dlg->GetControlLayer()->GetWindowRect(), (Rect{310, 220, 350 + kW, 230 + kH}));
}

TEST_F(LayeredTest, UncentredKeepsTheTemplatePositionWithThePictureSize) {
  dlg = std::make_unique<TestTranslucent>();
  // Set before Create, since the position is settled while the window is being created.
  dlg->SetCentred(false);
  ASSERT_TRUE(dlg->Create());
  // Left and top come from the template, right and bottom from the picture's size.
  EXPECT_EQ(dlg->GetWindowRect(), (Rect{100, 80, 100 + kW, 80 + kH}));
  EXPECT_EQ(dlg->GetControlLayer()->GetWindowRect(), dlg->GetWindowRect());
}

TEST_F(LayeredTest, ScreenShowsThePictureWithItsAlphaAndTheLayerKeyedOut) {
  Open();
  const Rect r = dlg->GetWindowRect();
  struct Case {
    const char* what;
    Point p;  // picture coordinates
    COLORREF expect;
  } cases[] = {
      {"opaque zone", {140, 100}, kOpaque},
      {"half-alpha zone", {300, 100}, Over(kHalf, 128, kBackdrop)},
      {"alpha ramp, left", {20, 180}, Over(kRamp, 20 * 255 / (kW - 1), kBackdrop)},
      {"alpha ramp, right", {300, 180}, Over(kRamp, 300 * 255 / (kW - 1), kBackdrop)},
      {"alpha-0 hole", kHole, kBackdrop},
      {"alpha-0 corner", {1, 1}, kBackdrop},
      {"outside the window", {-5, -5}, kBackdrop},
      {"layer key colour shows the picture", {40, 40}, kOpaque},
      {"one step off the key is opaque", {100, 40}, RGB(1, 255, 0)},
      {"layer background is keyed out", {140, 10}, kOpaque},
  };
  // Used as the condition for retaking the screenshot until the compositor has caught up. The loop
  // below repeats the checks so that a failure names its zone.
  auto allMatch = [&](const Shot& s) {
    for (const Case& c : cases) {
      // Three steps per channel leave room for rounding in the blending.
      if (!Near(s.At(r.left + c.p.x, r.top + c.p.y), c.expect, 3)) return false;
    }
    return true;
  };
  // The margin of 10 pixels brings the point at -5, -5, outside the window, into the shot.
  const Shot shot = ScreenshotWhen(r.left - 10, r.top - 10, kW + 20, kH + 20, allMatch);
  for (const Case& c : cases) {
    const COLORREF got = shot.At(r.left + c.p.x, r.top + c.p.y);
    EXPECT_TRUE(Near(got, c.expect, 3)) << c.what << ": got " << Hex(got) << ", want " << Hex(c.expect);
  }
  // The skin button on the layer shows its normal image.
  EXPECT_TRUE(Near(shot.At(r.left + 70, r.top + 145), RGB(0xF0, 0xC0, 0x40)));
  // Saves a picture for viewing when the variable is set; otherwise the test writes no file.
  if (const char* dir = std::getenv("WINDOW_TEST_SCREENSHOT_DIR")) {
    const Shot wide = ScreenshotWhenStable(r.left - 40, r.top - 40, kW + 80, kH + 80);
    EXPECT_TRUE(wide.SavePng(std::string(dir) + "/translucent-dialog.png"));
  }
}

TEST_F(LayeredTest, ClicksPassThroughAlphaZeroAndKeyColouredPixels) {
  // Dragging is off so that a press on the picture stays a plain click.
  Open(/*draggable=*/false);
  // Alpha 0 in the picture, no layer control there: the backdrop gets it.
  Click(At(kHole.x, kHole.y).x, At(kHole.x, kHole.y).y);
  ASSERT_TRUE(WaitFor([&] { return !backdrop->presses.empty(); }));
  // The backdrop records screen coordinates, while the dialog and the patch below record their own
  // client coordinates.
  EXPECT_EQ(backdrop->presses.back(), At(kHole.x, kHole.y));
  EXPECT_TRUE(dlg->presses.empty());

  // A key-coloured pixel of a layer control: the picture beneath gets it.
  Click(At(40, 40).x, At(40, 40).y);
  ASSERT_TRUE(WaitFor([&] { return !dlg->presses.empty(); }));
  EXPECT_EQ(dlg->presses.back(), (Point{40, 40}));
  // The patch covers this point, yet must not see the press: a keyed-out pixel is a hole for the
  // mouse as well as for the eye.
  EXPECT_TRUE(dlg->layer->patch.presses.empty());

  // One step off the key: the control itself.
  Click(At(100, 40).x, At(100, 40).y);
  ASSERT_TRUE(WaitFor([&] { return !dlg->layer->patch.presses.empty(); }));
  // The patch starts at 20, 20 of the layer, so 100, 40 becomes 80, 20.
  EXPECT_EQ(dlg->layer->patch.presses.back(), (Point{80, 20}));
  // The earlier receivers still have one press each, so no click reached two windows.
  EXPECT_EQ(backdrop->presses.size(), 1u);
  EXPECT_EQ(dlg->presses.size(), 1u);

  // The skin button on the layer clicks.
  Click(At(70, 158).x, At(70, 158).y);
  EXPECT_TRUE(WaitFor([&] { return dlg->layer->clicks == 1; }));
}

TEST_F(LayeredTest, DragMovesPictureAndLayerTogetherWithoutRecomposing) {
  Open();
  const Rect before = dlg->GetWindowRect();
  const int renders = dlg->RenderCount();
  // An opaque spot of the picture with no layer control over it, so the press reaches the picture
  // window.
  const Point start = At(140, 100);
  MovePointer(start.x, start.y);
  ButtonDown();
  // The press and release may redraw (grab and focus changes); the moves
  // in between must not: the compositor moves the last picture.
  const int paints = dlg->PaintCount();
  for (int i = 1; i <= 5; ++i) MovePointer(start.x + 12 * i, start.y + 8 * i);
  // Compared before the release, whose own redraw would otherwise be counted.
  EXPECT_EQ(dlg->PaintCount(), paints);
  ButtonUp();
  // Five steps of 12 and 8 pixels add up to 60 and 40.
  const Rect want{before.left + 60, before.top + 40, before.right + 60, before.bottom + 40};
  ASSERT_TRUE(WaitFor([&] { return dlg->GetWindowRect() == want; })) << "window at " << dlg->GetWindowRect().left
                                                                       << "," << dlg->GetWindowRect().top;
  EXPECT_TRUE(WaitFor([&] { return dlg->GetControlLayer()->GetWindowRect() == want; }));
  // Moving must not compose the picture again; a change in size would be another matter.
  EXPECT_EQ(dlg->RenderCount(), renders);

  auto moved = [&](const Shot& s) {
    return Near(s.At(want.left + 140, want.top + 100), kOpaque) &&
           Near(s.At(want.left + 100, want.top + 40), RGB(1, 255, 0)) &&  // the layer moved too
           Near(s.At(before.left + 10, before.top + 30), kBackdrop);      // the old place is uncovered
  };
  // The area spans the old and the new place, so one shot shows both the uncovered backdrop and
  // the moved windows.
  EXPECT_TRUE(moved(ScreenshotWhen(before.left, before.top, want.right - before.left, want.bottom - before.top, moved)));
}

TEST_F(LayeredTest, MinimisingTheDialogTakesItsLayerAlongAndRestoresItAbove) {
  Open();
  const Rect r = dlg->GetWindowRect();
  dlg->ShowWindow(SW_MINIMIZE);
  EXPECT_TRUE(dlg->IsIconic());
  EXPECT_FALSE(dlg->GetControlLayer()->IsWindowVisible());
  // At this point the layer's patch lies over an opaque part of the picture, so the backdrop shows
  // only when both windows are gone.
  Shot shot = ScreenshotWhen(r.left, r.top, kW, kH, [&](const Shot& s) { return Near(s.At(r.left + 100, r.top + 40), kBackdrop); });
  EXPECT_TRUE(Near(shot.At(r.left + 100, r.top + 40), kBackdrop)) << Hex(shot.At(r.left + 100, r.top + 40));
  dlg->ShowWindow(SW_RESTORE);
  EXPECT_FALSE(dlg->IsIconic());
  EXPECT_TRUE(dlg->GetControlLayer()->IsWindowVisible());
  // The first point shows the patch only if the layer is above the picture; below it, the
  // picture's opaque blue would appear there.
  auto restored = [&](const Shot& s) {
    return Near(s.At(r.left + 100, r.top + 40), RGB(1, 255, 0)) && Near(s.At(r.left + 140, r.top + 100), kOpaque);
  };
  shot = ScreenshotWhen(r.left, r.top, kW, kH, restored);
  EXPECT_TRUE(restored(shot)) << Hex(shot.At(r.left + 100, r.top + 40)) << " " << Hex(shot.At(r.left + 140, r.top + 100));
}

TEST_F(LayeredTest, LayerOkClosesTheOwnerFirstAndEndsTheModalRun) {
  dlg = std::make_unique<TestTranslucent>();
  dlg->onInitChildren = [&] {
    // Posted, not sent: the dialog is still being created here, and the message has to wait until
    // the modal loop runs.
    dlg->GetControlLayer()->PostMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  };
  const int result = dlg->DoModal();
  // The owner turned WM_CLOSE into its own Cancel while the layer still ran.
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_TRUE(dlg->layerAliveAtClose);
  // The two results differ: the layer keeps its own OK while the modal run reports the owner's
  // Cancel.
  EXPECT_EQ(dlg->layer->GetResult(), IDOK);
  EXPECT_FALSE(dlg->layer->IsAlive());  // destroyed with its owner
}

TEST(StandardDialog, WithoutParentOkEndsOnlyItselfAndAnswersColourRequests) {
  RegisterTemplates();
  CStandardDialog layer(kLayerTemplate, kKey, nullptr);
  ASSERT_TRUE(layer.Create());
  DC dc(4, 4);
  HBRUSH dlgBrush = layer.OnCtlColor(&dc, &layer, CTLCOLOR_DLG);
  ASSERT_NE(dlgBrush, nullptr);
  EXPECT_EQ(dlgBrush->Color(), kKey);
  fw::Dialog plain(kLayerTemplate, nullptr);
  // For the other kinds the layer must answer just as a plain dialog does; the key-coloured brush
  // is for the dialog background.
  for (UINT kind : {CTLCOLOR_MSGBOX, CTLCOLOR_EDIT, CTLCOLOR_BTN, CTLCOLOR_STATIC}) {
    EXPECT_EQ(layer.OnCtlColor(&dc, &layer, kind), plain.OnCtlColor(&dc, &layer, kind)) << kind;
  }
  EXPECT_TRUE(layer.GetExStyle() & WS_EX_LAYERED);
  layer.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED));
  EXPECT_EQ(layer.GetResult(), IDOK);
  // With no parent to close, the layer just stores its result and hides.
  EXPECT_FALSE(layer.IsWindowVisible());
}

// Records WM_CLOSE and whether the layer still ran when it came.
class ClosingOwner : public Window {
 public:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_CLOSE) {
      layerVisibleAtClose = layer && layer->IsWindowVisible();
      ++closes;
      // Returning here without the base class keeps the window alive, so the test can close it
      // twice and count.
      return 0;
    }
    return Window::WindowProc(msg, wParam, lParam);
  }
  CStandardDialog* layer = nullptr;
  bool layerVisibleAtClose = false;
  int closes = 0;
};

TEST(StandardDialog, EndDialogClosesTheParentFirst) {
  RegisterTemplates();
  // Declared before the layer, so the layer is destroyed first and does not outlive its owner.
  ClosingOwner owner;
  ASSERT_TRUE(owner.CreateEx(0, "", WS_POPUP | WS_VISIBLE, {0, 0, 50, 50}, nullptr));
  CStandardDialog layer(kLayerTemplate, kKey, &owner);
  owner.layer = &layer;
  layer.SetLayerOwner(&owner);
  ASSERT_TRUE(layer.CreateLayerWindow());
  EXPECT_TRUE(layer.IsWindowVisible());
  EXPECT_EQ(layer.GetLayerOwner(), &owner);
  EXPECT_EQ(std::string(layer.GetRuntimeClassName()), "CStandardDialog");
  // The owner must get WM_CLOSE within this call, while the layer is still visible; the layer
  // hides afterwards.
  layer.EndDialog(7);
  EXPECT_EQ(owner.closes, 1);
  EXPECT_TRUE(owner.layerVisibleAtClose);
  EXPECT_EQ(layer.GetResult(), 7);
  EXPECT_FALSE(layer.IsWindowVisible());
  // Cancel takes the same path even when the layer is already hidden: the owner is told again and
  // the result 7 is replaced.
  layer.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED));
  EXPECT_EQ(owner.closes, 2);
  EXPECT_EQ(layer.GetResult(), IDCANCEL);
}

}  // namespace
