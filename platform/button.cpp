// Push buttons on the framework alone: pushed state, capture, clicks and
// the owner-drawn paint.
#include "platform/button.h"

namespace fw {

bool Button::Create(std::string_view caption, DWORD style, const Rect& rect, Window* parent, int id) {
  return CreateEx(0, caption, style | WS_CHILD, rect, parent, id);
}

UINT Button::GetState() const {
  UINT s = UINT(m_check & 3);
  if (m_pushed) s |= BST_PUSHED;
  if (HasFocus()) s |= BST_FOCUS;
  return s;
}

void Button::SetState(bool pushed) {
  // Mouse moves during a press come here repeatedly; without this test each one would repaint.
  if (m_pushed == pushed) return;
  m_pushed = pushed;
  Invalidate();
}

void Button::SetButtonStyle(DWORD bs) {
  // Replaces the type bits alone; the other style bits stay.
  ModifyStyle(BS_TYPEMASK, bs & BS_TYPEMASK);
  Invalidate();
}

// The check changes before the parent hears of the click, so its handler reads the new value. The
// send comes last and no member is used after it, should the handler destroy the button.
void Button::Click() {
  const DWORD type = GetStyle() & BS_TYPEMASK;
  if (type == BS_AUTOCHECKBOX) SetCheck(m_check ? BST_UNCHECKED : BST_CHECKED);
  else if (type == BS_AUTORADIOBUTTON) SetCheck(BST_CHECKED);
  if (Window* parent = GetParent()) {
    parent->SendMessage(WM_COMMAND, MAKEWPARAM(unsigned(GetDlgCtrlID()), BN_CLICKED),
                        reinterpret_cast<LPARAM>(GetSafeHwnd()));
  }
}

void Button::DrawItem(DRAWITEMSTRUCT* dis) {
  // A plain face for owner-drawn buttons that draw nothing themselves.
  dis->hDC->FillSolidRect(dis->rcItem, GetSysColor(COLOR_BTNFACE));
}

// A press lasts from setting m_tracking to clearing it, whether by mouse or space. A mouse press
// also takes the capture, which is how the cases below tell the two apart.
LRESULT Button::DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      // Taking the focus runs other windows' handlers, which may destroy this button. The handle
      // is kept in a local so that the lookup after SetFocus touches no member.
      HWND keep = GetSafeHwnd();
      SetFocus();
      if (!FromHandle(keep)) return 0;
      SetCapture();
      m_tracking = true;
      SetState(true);
      return 0;
    }
    case WM_MOUSEMOVE:
      if (m_tracking && GetCapture() == this) {
        // Moving off only lifts the button: m_tracking stays set, so moving back pushes it again.
        SetState(GetClientRect().PtInRect({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}));
      }
      return 0;
    case WM_LBUTTONUP: {
      if (!m_tracking) return 0;
      const bool over = GetClientRect().PtInRect({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}) &&
                        (!HasWindowRgn() || GetWindowRgn().PtInRegion({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}));
      // Cleared before the capture is released, so a WM_CAPTURECHANGED caused by the release finds
      // no press to cancel. Click waits until the button is back at rest.
      m_tracking = false;
      SetState(false);
      if (GetCapture() == this) ReleaseCapture();
      if (over) Click();
      return 0;
    }
    case WM_CAPTURECHANGED:
      // Something else took the capture: the press ends without a click.
      if (m_tracking) {
        m_tracking = false;
        SetState(false);
      }
      return 0;
    case WM_KEYDOWN:
      // Key repeat sends further WM_KEYDOWN messages; the m_tracking test ignores them.
      if (wParam == VK_SPACE && !m_tracking) {
        m_tracking = true;
        SetState(true);
      }
      return 0;
    case WM_KEYUP:
      // While the mouse holds the capture, releasing space must not end the mouse's press.
      if (wParam == VK_SPACE && m_tracking && GetCapture() != this) {
        m_tracking = false;
        SetState(false);
        Click();
      }
      return 0;
    case WM_KILLFOCUS:
      // Losing the focus drops a press of either kind without a click.
      if (m_tracking) {
        if (GetCapture() == this) ReleaseCapture();
        m_tracking = false;
        SetState(false);
      }
      Invalidate();
      return 0;
    case WM_SETFOCUS:
    case WM_ENABLE:
      Invalidate();
      return 0;
    case BM_SETSTATE:
      SetState(wParam != 0);
      return 0;
    case BM_GETSTATE:
      return LRESULT(GetState());
    case BM_SETCHECK:
      if (m_check != int(wParam)) {
        m_check = int(wParam);
        Invalidate();
      }
      return 0;
    case BM_GETCHECK:
      return m_check;
    case BM_CLICK:
      Click();
      return 0;
    case WM_PAINT: {
      // The context to draw on arrives in wParam; without one nothing is painted.
      auto* dc = reinterpret_cast<DC*>(wParam);
      if (!dc) return 0;
      DRAWITEMSTRUCT dis;
      dis.CtlID = UINT(GetDlgCtrlID());
      dis.itemState = (m_pushed ? ODS_SELECTED : 0) | (HasFocus() ? ODS_FOCUS : 0) |
                      (IsWindowEnabled() ? 0 : ODS_DISABLED);
      dis.hwndItem = this;
      dis.hDC = dc;
      dis.rcItem = GetClientRect();
      if ((GetStyle() & BS_TYPEMASK) == BS_OWNERDRAW) {
        DrawItem(&dis);
      } else {
        dc->FillSolidRect(dis.rcItem, GetSysColor(COLOR_BTNFACE));
        dc->DrawEdge(dis.rcItem, m_pushed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
        dc->SetBkMode(TRANSPARENT);
        dc->SetTextColor(GetSysColor(IsWindowEnabled() ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
        dc->DrawText(GetWindowText(), dis.rcItem, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
      }
      return 0;
    }
    default:
      return Window::DefWindowProc(msg, wParam, lParam);
  }
}

}  // namespace fw
