// Tooltips are the common controls' own: one tooltip window per control,
// its tool the whole tool window, fed with mouse messages by subclassing.
#include "platform/button.h"
#include "platform/win32/wide.h"
#include "platform/win32/winapi.h"

#include <commctrl.h>

namespace fw {

namespace {
// The result points into `text`, so the caller's string must outlive the message it is sent with.
// Window handle and ID together identify the tool: AddTool and UpdateTipText both build them here,
// so an update finds the tool that was added.
TTTOOLINFOW ToolInfo(Window* wnd, std::wstring& text) {
  TTTOOLINFOW ti{};
  ti.cbSize = sizeof(ti);
  ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  ti.hwnd = wnd->GetSafeHwnd();
  ti.uId = reinterpret_cast<UINT_PTR>(wnd->GetSafeHwnd());
  ti.lpszText = text.data();
  return ti;
}
}  // namespace

bool ToolTipCtrl::Create(Window* parent) {
  if (!parent || !parent->IsAlive()) return false;
  INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_WIN95_CLASSES};
  InitCommonControlsEx(&icc);
  m_tip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                          CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, parent->GetSafeHwnd(), nullptr,
                          GetModuleHandleW(nullptr), nullptr);
  // The other methods test this flag before they send anything, so calls made after a failed
  // creation do nothing to the system.
  m_created = m_tip != nullptr;
  return m_created;
}

bool ToolTipCtrl::AddTool(Window* wnd, std::string_view text) {
  if (!m_created || !wnd || !wnd->IsAlive()) return false;
  std::wstring wide = win32::Widen(text);
  TTTOOLINFOW ti = ToolInfo(wnd, wide);
  if (!SendMessageW(m_tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti))) return false;
  m_tool = wnd;
  m_text = std::string(text);
  // Applies the state kept by Activate, which may have been called before the tooltip window
  // existed.
  SendMessageW(m_tip, TTM_ACTIVATE, m_active, 0);
  return true;
}

void ToolTipCtrl::UpdateTipText(std::string_view text, Window* wnd) {
  if (!m_created || !wnd || !wnd->IsAlive()) return;
  m_text = std::string(text);
  std::wstring wide = win32::Widen(text);
  TTTOOLINFOW ti = ToolInfo(wnd, wide);
  SendMessageW(m_tip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&ti));
}

void ToolTipCtrl::Activate(bool active) {
  m_active = active;
  if (m_created) SendMessageW(m_tip, TTM_ACTIVATE, active, 0);
}

void ToolTipCtrl::DestroyWindow() {
  // The tooltip goes with its parent's window; it may be gone already.
  if (m_tip && ::IsWindow(m_tip)) ::DestroyWindow(m_tip);
  m_tip = nullptr;
  m_created = false;
  // A tooltip created again after this stays inactive, even once AddTool succeeds, until
  // Activate(true) is called.
  m_active = false;
  m_tool = nullptr;
}

}  // namespace fw
