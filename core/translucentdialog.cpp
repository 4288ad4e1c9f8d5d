/*
 * Shows one alpha-blended picture as a toplevel window and keeps the control layer aligned with
 * it. WM_CREATE leads to OnCreate, which turns the window into a popup, sizes it to the picture
 * and then makes the layer. OnInitDialog sets up the layer's children before RenderLayer composes
 * the picture. Later moves and size changes reach the layer after the base class has handled them.
 */
#include "core/translucentdialog.h"

#include <cassert>

using namespace fw;

// For a work area 1000 wide starting at 0, an image of 300 with 16 extra lands at (1000 - 316) / 2
// = 342.
Point CentredOrigin(Size image, Size frameExtra, const Rect& work) {
  const int cxAdj = image.cx + frameExtra.cx;
  const int cyAdj = image.cy + frameExtra.cy;
  // Integer division truncates toward zero, also for images larger than the work area.
  return {work.left + (work.Width() - cxAdj) / 2, work.top + (work.Height() - cyAdj) / 2};
}

CTranslucentDialog::CTranslucentDialog(unsigned templateId, std::unique_ptr<Picture> background, Window* parent)
    : Dialog(templateId, parent), m_background(std::move(background)) {}

CTranslucentDialog::~CTranslucentDialog() = default;

int CTranslucentDialog::OnCreate(CREATESTRUCT* cs) {
  assert(!(cs->style & WS_POPUP));
  assert(!(cs->style & WS_CHILD));
  const int w = m_background ? m_background->GetWidth() : 0;
  const int h = m_background ? m_background->GetHeight() : 0;
  int x = cs->x;
  int y = cs->y;
  if (m_centred) {
    const Rect adj = AdjustWindowRect({0, 0, w, h}, cs->style, false);
    const Point p = CentredOrigin({w, h}, {adj.Width() - w, adj.Height() - h}, GetWorkArea());
    x = p.x;
    y = p.y;
  }
  // A result of -1 makes creation fail, so it is passed on before the style changes or a layer
  // exists.
  if (Dialog::WindowProc(WM_CREATE, 0, reinterpret_cast<LPARAM>(cs)) == -1) return -1;
  ModifyStyle(WS_CAPTION, WS_POPUP);
  // During this move m_controlLayer is still unset, so WM_MOVE and WM_SIZE have nothing to
  // forward; the layer gets its place from the rectangle below.
  MoveWindow(x, y, w, h, true);
  // At the picture's final place and size, mapped when the picture maps:
  // the two appear together, once.
  m_controlLayer = CreateControlLayer();
  if (m_controlLayer) m_controlLayer->CreateLayerWindow(Rect{x, y, x + w, y + h});
  return 0;
}

void CTranslucentDialog::OnInitDialog() {
  Dialog::OnInitDialog();
  assert(GetStyle() & WS_POPUP);
  assert(!(GetStyle() & WS_CHILD));
  InitLayerChildren();
  RenderLayer();
}

LRESULT CTranslucentDialog::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE:
      return OnCreate(reinterpret_cast<CREATESTRUCT*>(lParam));
    case WM_ERASEBKGND:
      return 1;  // nothing to erase: the layer is composed in one pass
    case WM_MOVE: {
      const LRESULT r = Dialog::WindowProc(msg, wParam, lParam);
      if (m_controlLayer && m_controlLayer->IsAlive()) {
        // These macros keep the sign, which a window left of or above the screen origin needs:
        // LOWORD would turn -10 into 65526.
        m_controlLayer->SetWindowPos(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), 0, 0, SWP_NOSIZE | SWP_NOZORDER);
      }
      return r;
    }
    case WM_SIZE: {
      const LRESULT r = Dialog::WindowProc(msg, wParam, lParam);
      // Minimizing is left out so that the layer keeps its last size.
      if (m_controlLayer && m_controlLayer->IsAlive() && wParam != SIZE_MINIMIZED) {
        m_controlLayer->SetWindowPos(0, 0, LOWORD(std::uintptr_t(lParam)), HIWORD(std::uintptr_t(lParam)),
                                     SWP_NOMOVE | SWP_NOZORDER);
      }
      return r;
    }
    case WM_LBUTTONDOWN:
      if (m_draggable) SendMessage(WM_SYSCOMMAND, 0xF012, 0);
      return Dialog::WindowProc(msg, wParam, lParam);
    default:
      return Dialog::WindowProc(msg, wParam, lParam);
  }
}

void CTranslucentDialog::RenderLayer() {
  // After DropPicture the bitmap is null and both sizes are 0, so the call returns early, yet it
  // still counts here.
  ++m_renderCount;
  const Bitmap* bmp = m_background ? m_background->GetBitmap() : nullptr;
  const int w = bmp ? bmp->Width() : 0;
  const int h = bmp ? bmp->Height() : 0;
  if (!(GetExStyle() & WS_EX_LAYERED)) ModifyStyleEx(0, WS_EX_LAYERED);
  const Rect wr = GetWindowRect();
  // No surface for an empty picture: the screen keeps what it showed.
  if (w <= 0 || h <= 0) return;
  DC surface(w, h);  // transparent black
  surface.AlphaBlendBitmap(*bmp, 0, 0);
  const Point at = wr.TopLeft();
  UpdateLayeredWindow(&at, surface);
}
