// A translucent dialog with its colour-keyed control layer, over a blue
// window, for the screen read-back test. The picture (at 140, 140; 240 x 120)
// is opaque red in columns 0-79, red at half alpha in 80-159 and alpha 0 in
// 160-239; the layer holds one skin button at (20, 60), 40 x 30: yellow
// normal, cyan hover, magenta pressed. Prints "shown" once both are on
// screen, then "below click X Y" for clicks that reach the blue window,
// "moved X Y" for each move of the picture, "command ID" for button clicks.
// Ends after 40 seconds.
#include <cstdio>
#include <memory>
#include <utility>

#include "core/translucentdialog.h"
#include "platform/scheduledcall.h"
#include "ui/xskinbutton.h"

namespace {

constexpr unsigned kPictureTemplate = 129;
constexpr unsigned kLayerTemplate = 102;
constexpr int kButtonId = 1001;

void Say(const char* format, int a, int b = 0) {
  std::printf(format, a, b);
  std::printf("\n");
  std::fflush(stdout);
}

class Below : public fw::Window {
 protected:
  fw::LRESULT WindowProc(fw::UINT msg, fw::WPARAM wParam, fw::LPARAM lParam) override {
    if (msg == fw::WM_LBUTTONDOWN) Say("below click %d %d", fw::GET_X_LPARAM(lParam), fw::GET_Y_LPARAM(lParam));
    if (msg == fw::WM_ERASEBKGND) {
      reinterpret_cast<fw::DC*>(wParam)->FillSolidRect(GetClientRect(), fw::RGB(0, 0, 255));
      return 1;
    }
    return Window::WindowProc(msg, wParam, lParam);
  }
};

fw::BitmapPtr Solid(fw::COLORREF c) {
  auto b = std::make_unique<fw::Bitmap>(40, 30);
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 40; ++x) {
      b->SetPixel(x, y, 0xFF000000u | (unsigned(fw::GetRValue(c)) << 16) | (unsigned(fw::GetGValue(c)) << 8) |
                            unsigned(fw::GetBValue(c)));
    }
  }
  return b;
}

class Layer : public CStandardDialog {
 public:
  explicit Layer(fw::Window* parent) : CStandardDialog(kLayerTemplate, fw::RGB(0, 255, 0), parent) {}

  void OnInitDialog() override {
    CStandardDialog::OnInitDialog();
    m_button = std::make_unique<CxSkinButton>();
    m_button->Create("", fw::WS_CHILD | fw::WS_VISIBLE, fw::Rect::FromSize(20, 60, 40, 30), this, kButtonId);
    SkinImages images;
    images.normal = Solid(fw::RGB(255, 255, 0));
    images.pressed = Solid(fw::RGB(255, 0, 255));
    images.hover = Solid(fw::RGB(0, 255, 255));
    m_button->ApplySkin(std::move(images), 0, 0, 0);
    m_button->SetTipText("按钮");
  }
  bool OnCommand(fw::WPARAM wParam, fw::LPARAM lParam) override {
    if (fw::LOWORD(wParam) == kButtonId) {
      Say("command %d", kButtonId);
      return true;
    }
    return CStandardDialog::OnCommand(wParam, lParam);
  }
  // Enter and Escape stay with the test.
  bool PreTranslateMessage(fw::MSG*) override { return false; }

 private:
  std::unique_ptr<CxSkinButton> m_button;
};

class Picture : public CTranslucentDialog {
 public:
  explicit Picture(std::unique_ptr<fw::Picture> picture) : CTranslucentDialog(kPictureTemplate, std::move(picture), nullptr) {
    SetCentred(false);
  }
  fw::LRESULT WindowProc(fw::UINT msg, fw::WPARAM wParam, fw::LPARAM lParam) override {
    if (msg == fw::WM_MOVE && IsWindowVisible()) Say("moved %d %d", GetWindowRect().left, GetWindowRect().top);
    return CTranslucentDialog::WindowProc(msg, wParam, lParam);
  }

 protected:
  std::unique_ptr<CStandardDialog> CreateControlLayer() override {
    auto layer = std::make_unique<Layer>(this);
    layer->SetLayerOwner(this);
    return layer;
  }
  void InitLayerChildren() override {}
};

std::unique_ptr<fw::Picture> Columns() {
  auto bmp = std::make_unique<fw::Bitmap>(240, 120);
  for (int y = 0; y < 120; ++y) {
    for (int x = 0; x < 160; ++x) bmp->SetPixel(x, y, x < 80 ? 0xFFFF0000u : 0x80FF0000u);  // straight alpha
  }
  return fw::Picture::FromBitmap(std::move(bmp));
}

}  // namespace

int main() {
  fw::RegisterDialogTemplate(kPictureTemplate,
                             {fw::Rect::FromSize(140, 140, 320, 200), fw::WS_CAPTION | fw::WS_SYSMENU, 0, "picture"});
  fw::RegisterDialogTemplate(kLayerTemplate, {fw::Rect::FromSize(0, 0, 320, 200),
                                              fw::WS_POPUP | fw::WS_VISIBLE | fw::WS_SYSMENU, 0, ""});
  Below below;
  if (!below.CreateEx(0, "below", fw::WS_POPUP | fw::WS_VISIBLE, fw::Rect::FromSize(100, 100, 400, 300), nullptr)) {
    std::printf("cannot create the window below\n");
    return 1;
  }
  Picture dialog(Columns());
  fw::ScheduledCall shown, end;
  shown.After(700, [] {
    std::printf("shown\n");
    std::fflush(stdout);
    return false;
  });
  end.After(40000, [&dialog] {
    dialog.EndDialog(fw::IDCANCEL);
    return false;
  });
  const int result = dialog.DoModal();
  std::printf("ended %d\n", result);
  return result == fw::IDCANCEL ? 0 : 1;
}
