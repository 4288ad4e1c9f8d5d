/*
 * Runs the colour-keyed window that carries a translucent dialog's controls. OnInitDialog gives
 * the same key colour to the brush and to the layered window, so the background that OnCtlColor
 * selects drops out of the picture. OK, Cancel and EndDialog each send WM_CLOSE to a live parent
 * before this dialog ends.
 */
#include "core/standarddialog.h"

#include <cassert>

using namespace fw;

CStandardDialog::CStandardDialog(unsigned templateId, COLORREF keyColor, Window* parent)
    : Dialog(templateId, parent), m_keyColor(keyColor) {}

CStandardDialog::~CStandardDialog() { m_keyBrush.DeleteObject(); }

bool CStandardDialog::CreateLayerWindow() {
  if (!Create()) return false;
  ShowWindow(SW_SHOW);
  return true;
}

bool CStandardDialog::CreateLayerWindow(const Rect& rect) { return CreateWithOwner(rect); }

void CStandardDialog::OnInitDialog() {
  Dialog::OnInitDialog();
  // The template must describe a frameless popup.
  assert(GetStyle() & WS_POPUP);
  assert(!(GetStyle() & (WS_BORDER | WS_THICKFRAME | WS_DLGFRAME)));
  m_keyBrush.CreateSolidBrush(m_keyColor);
  // The layer must never get a taskbar entry of its own.
  assert(!(GetExStyle() & WS_EX_APPWINDOW));
  ModifyStyleEx(0, WS_EX_LAYERED);
  SetLayeredWindowAttributes(m_keyColor, 0, LWA_COLORKEY);
}

void CStandardDialog::CloseParent() {
  if (Window* parent = GetParent(); parent && parent->IsAlive()) parent->SendMessage(WM_CLOSE, 0, 0);
}

void CStandardDialog::OnOK() {
  CloseParent();
  // Calls the base by name, because the EndDialog override here would send the parent WM_CLOSE a
  // second time.
  Dialog::EndDialog(IDOK);
}

void CStandardDialog::OnCancel() {
  CloseParent();
  Dialog::EndDialog(IDCANCEL);
}

void CStandardDialog::EndDialog(int result) {
  CloseParent();
  Dialog::EndDialog(result);
}

HBRUSH CStandardDialog::OnCtlColor(DC* dc, Window* wnd, UINT ctlColor) {
  if (ctlColor == CTLCOLOR_DLG) return &m_keyBrush;
  return Dialog::OnCtlColor(dc, wnd, ctlColor);
}
