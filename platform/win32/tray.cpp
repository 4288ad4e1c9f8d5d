// The tray icon is the shell's (Shell_NotifyIconW): the shell sends the
// callback message, wParam the icon's ID and lParam the mouse message, to
// the owner window itself.
#include "platform/tray.h"

#include <cwchar>

#include "platform/win32/icon.h"
#include "platform/win32/wide.h"
#include "platform/win32/winapi.h"

#include <shellapi.h>

namespace fw {

namespace {
NOTIFYICONDATAW IconData(HWND owner, UINT id) {
  NOTIFYICONDATAW nid{};
  nid.cbSize = sizeof(nid);
  nid.hWnd = owner;
  nid.uID = id;
  return nid;
}

void CopyTip(NOTIFYICONDATAW& nid, std::string_view tip) {
  const std::wstring wide = win32::Widen(tip);
  // The shell shows at most 127 characters; the rest is cut.
  std::wcsncpy(nid.szTip, wide.c_str(), std::size(nid.szTip) - 1);
  nid.uFlags |= NIF_TIP;
}
}  // namespace

TrayIcon::TrayIcon() = default;

TrayIcon::~TrayIcon() { Remove(); }

bool TrayIcon::Add(Window* owner, UINT id, UINT callbackMsg, const Bitmap& icon, std::string_view tip) {
  Remove();
  if (!owner || !owner->IsAlive()) return false;
  m_owner = owner->GetSafeHwnd();
  m_id = id;
  m_callback = callbackMsg;
  m_icon = win32::IconFromBitmap(icon);
  NOTIFYICONDATAW nid = IconData(m_owner, id);
  nid.uFlags = NIF_MESSAGE | NIF_ICON;
  nid.uCallbackMessage = callbackMsg;
  nid.hIcon = m_icon;
  CopyTip(nid, tip);
  m_added = Shell_NotifyIconW(NIM_ADD, &nid);
  if (m_added) return true;
  if (m_icon) DestroyIcon(m_icon);
  m_icon = nullptr;
  return false;
}

bool TrayIcon::SetTip(std::string_view tip) {
  if (!m_added) return false;
  NOTIFYICONDATAW nid = IconData(m_owner, m_id);
  CopyTip(nid, tip);
  return Shell_NotifyIconW(NIM_MODIFY, &nid);
}

void TrayIcon::Remove() {
  if (m_added) {
    NOTIFYICONDATAW nid = IconData(m_owner, m_id);
    Shell_NotifyIconW(NIM_DELETE, &nid);
  }
  m_added = false;
  if (m_icon) DestroyIcon(m_icon);
  m_icon = nullptr;
}

TrayIcon::Kind TrayIcon::GetKind() const { return m_added ? Kind::Shell : Kind::NotAdded; }

bool TrayIcon::HostPresent() { return FindWindowW(L"Shell_TrayWnd", nullptr) != nullptr; }

bool TrayIcon::IsEmbedded() const { return m_added; }

Rect TrayIcon::GetScreenRect() const {
  if (!m_added) return {};
  NOTIFYICONIDENTIFIER ident{};
  ident.cbSize = sizeof(ident);
  ident.hWnd = m_owner;
  ident.uID = m_id;
  RECT r{};
  if (FAILED(Shell_NotifyIconGetRect(&ident, &r))) return {};
  return {r.left, r.top, r.right, r.bottom};
}

}  // namespace fw
