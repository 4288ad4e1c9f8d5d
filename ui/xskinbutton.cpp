/*
 * Draws a button from up to five images and opens a web address when it is pressed. WindowProc
 * keeps the hover and press flags; DrawItem combines them with the item state, lets
 * ChooseSkinImage pick the picture and hands the face to PaintSkinFace. PreSubclassWindow adds the
 * owner-draw style that DrawItem depends on. The link opens on button down, not on release.
 */
#include "ui/xskinbutton.h"

#include <algorithm>
#include <utility>

#include "platform/msgbox.h"
#include "platform/selfpath.h"
#include "platform/shell.h"

using namespace fw;

// Disabled wins over pressed, and pressed over the rest; neither falls back to the normal image
// here. Hover and focus images count only when a normal one exists. With hover and focus both set
// but no hover image, the result is Focus.
SkinImage ChooseSkinImage(const SkinState& s, const SkinImagesPresent& p) {
  if (s.disabled) return p.disabled ? SkinImage::Disabled : SkinImage::None;
  if (s.pressed) return p.pressed ? SkinImage::Pressed : SkinImage::None;
  if (!p.normal) return SkinImage::None;
  if (s.hover && p.hover) return SkinImage::Hover;
  if (s.focus && p.focus) return SkinImage::Focus;
  return SkinImage::Normal;
}

CxSkinButton::CxSkinButton() : m_captionColor(GetSysColor(COLOR_BTNTEXT)) {}

CxSkinButton::~CxSkinButton() { m_tip.DestroyWindow(); }

void CxSkinButton::PreSubclassWindow() {
  Button::PreSubclassWindow();
  ModifyStyle(0, BS_OWNERDRAW);
}

// Takes over the images and forces the numbers into range: a stretch mode of 5 becomes 2, a
// negative inset 0. Nothing is repainted here; the new look shows at the next draw.
void CxSkinButton::ApplySkin(SkinImages images, short stretchMode, short edge, short focusInset) {
  m_images = std::move(images);
  m_stretchMode = std::clamp<short>(stretchMode, 0, 2);
  m_edge = edge;
  m_focusInset = std::max<short>(focusInset, 0);
}

// Every semicolon becomes an ampersand, so "a=1;b=2" is stored as "a=1&b=2" and an address cannot
// keep a semicolon of its own.
void CxSkinButton::SetLinkUrl(std::string_view url) {
  m_linkUrl = std::string(url);
  std::replace(m_linkUrl.begin(), m_linkUrl.end(), ';', '&');
}

void CxSkinButton::SetTipText(std::string_view text) {
  if (m_tip.IsCreated()) {
    m_tip.UpdateTipText(text, this);
    return;
  }
  if (m_tip.Create(this) && m_tip.AddTool(this, text)) m_tip.Activate(true);
}

COLORREF CxSkinButton::SetCaptionColor(COLORREF color) {
  const COLORREF old = m_captionColor;
  m_captionColor = color;
  return old;
}

void CxSkinButton::OpenLink() {
  if (m_linkUrl.empty()) return;
  const std::string& url = m_linkUrl;
  if (ShellOpen(url) != OpenResult::kFailed) return;
  // No browser took it (none installed, none set as default): the player
  // can still copy the address. Nothing waits for the box, so the button's
  // press goes on as usual.
  ShowNotice(GetSafeHwnd(), "无法打开浏览器。请复制下面的网址，在浏览器中打开：\n" + url, BaseName(ExecutablePath()));
}

LRESULT CxSkinButton::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_ERASEBKGND:
      // Reports the background as erased, so no plain fill flashes up before DrawItem paints.
      return 1;
    case WM_LBUTTONDOWN: {
      if (m_hoverTracked && TrackMouseEvent(TME_CANCEL | TME_LEAVE)) m_hoverTracked = false;
      // The base class may run code that destroys this button. The handle is kept beforehand and
      // looked up afterwards; if it is gone, no member may be touched.
      HWND keep = GetSafeHwnd();
      const LRESULT r = Button::WindowProc(msg, wParam, lParam);
      if (!FromHandle(keep)) return r;
      m_mousePressed = true;
      OpenLink();
      return r;
    }
    case WM_LBUTTONUP:
      m_mousePressed = false;
      return Button::WindowProc(msg, wParam, lParam);
    case WM_MOUSEMOVE: {
      // While the button is held, the pushed look follows the cursor: out when it leaves, in when
      // it returns. State changes and repaints happen only when the look differs.
      if (m_mousePressed && GetCapture() == this) {
        Point pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        ClientToScreen(pt);
        const bool pushed = WindowFromPoint(pt) == this;
        if (pushed != ((GetState() & BST_PUSHED) != 0)) {
          SetState(pushed);
          Invalidate();
        }
      } else if (!m_hoverTracked) {
        // A leave request serves once, so m_hoverTracked is both the hover state and the note that
        // a request is pending. The first move after a leave asks again.
        if (TrackMouseEvent(TME_LEAVE)) {
          m_hoverTracked = true;
          Invalidate();
        }
      }
      return Button::WindowProc(msg, wParam, lParam);
    }
    case WM_MOUSELEAVE:
      // A leave posted before a press cancelled tracking may still arrive.
      m_hoverTracked = false;
      Invalidate();
      return 0;
    case WM_LBUTTONDBLCLK:
      // A double click is a second press (and opens the link again).
      SendMessage(WM_LBUTTONDOWN, wParam, lParam);
      return 0;
    case WM_KILLFOCUS:
      // Losing the focus in the middle of a press ends it, before the base class sees the message.
      if (GetCapture() == this) {
        ReleaseCapture();
        m_mousePressed = false;
      }
      return Button::WindowProc(msg, wParam, lParam);
    default:
      return Button::WindowProc(msg, wParam, lParam);
  }
}

void CxSkinButton::DrawItem(DRAWITEMSTRUCT* dis) {
  DC& dc = *dis->hDC;
  dc.SelectFont(GetMenuFont());
  Rect r = dis->rcItem;
  const UINT state = dis->itemState;

  // Keep the pushed look in step with the cursor while the button is held.
  if (m_mousePressed && GetCapture() == this) {
    const Point cursor = GetCursorPos();
    const bool over = WindowFromPoint(cursor) == this;
    const bool pushed = (GetState() & BST_PUSHED) != 0;
    if (over && !pushed) {
      // The item state in dis was taken before this correction and is now out of date, so this
      // pass paints nothing.
      SetState(true);
      return;
    }
    if (!over && pushed) {
      SetState(false);
      return;
    }
  }

  // Text area of the disabled caption: with a button from 0 to 100 and an inset of 3, it runs from
  // 5 to 95.
  Rect t{r.left + m_focusInset + 2, r.top, r.right - m_focusInset - 2, r.bottom};
  const std::string caption = GetWindowText();
  dc.SetBkMode(TRANSPARENT);

  SkinState s;
  s.disabled = (state & ODS_DISABLED) != 0;
  s.pressed = (state & ODS_SELECTED) != 0;
  s.hover = m_hoverTracked;
  s.focus = (state & ODS_FOCUS) != 0;
  // Without a disabled image the normal one serves.
  const Bitmap* disabled = m_images.disabled ? m_images.disabled.get() : m_images.normal.get();
  const SkinImagesPresent present{bool(m_images.normal), bool(m_images.pressed), bool(m_images.hover), bool(disabled),
                                  bool(m_images.focus)};
  const Bitmap* img = nullptr;
  switch (ChooseSkinImage(s, present)) {
    case SkinImage::Normal: img = m_images.normal.get(); break;
    case SkinImage::Pressed: img = m_images.pressed.get(); break;
    case SkinImage::Hover: img = m_images.hover.get(); break;
    case SkinImage::Disabled: img = disabled; break;
    case SkinImage::Focus: img = m_images.focus.get(); break;
    case SkinImage::None: break;
  }
  if (s.disabled) {
    // No image here means that both the disabled and the normal one are absent.
    if (img) BlitSkinImage(dc, *img, r, m_stretchMode);
    else dc.FillSolidRect(r, GetSysColor(COLOR_BTNFACE));
    if (m_edge) dc.DrawEdge(r, EDGE_RAISED, BF_RECT);
    dc.SetTextColor(GetSysColor(COLOR_BTNHIGHLIGHT));
    dc.DrawText(caption, t, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    // The grey text goes one pixel up and left over the highlight text, which gives the engraved
    // look; the order matters.
    t.Offset(-1, -1);
    dc.SetTextColor(GetSysColor(COLOR_GRAYTEXT));
    dc.DrawText(caption, t, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    return;
  }
  SkinFace face;
  // May be null, for instance when the button is pressed and has no pressed image.
  face.image = img;
  face.stretchMode = m_stretchMode;
  face.edge = m_edge != 0;
  face.pressed = s.pressed;
  face.focus = s.focus;
  face.focusInset = m_focusInset;
  face.captionUtf8 = caption;
  face.captionColor = m_captionColor;
  PaintSkinFace(dc, r, face);
}
