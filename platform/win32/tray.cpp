// The tray icon is the shell's (Shell_NotifyIconW): the shell sends the
// callback message, wParam the icon's ID and lParam the mouse message, to
// the owner window itself. The shell forgets its icons when it ends, and
// one that starts broadcasts the registered "TaskbarCreated" message to
// every top-level window: the documented moment to add them again.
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

constexpr wchar_t kListenerClass[] = L"fwTrayShellStart";

UINT TaskbarCreated() {
  static const UINT message = RegisterWindowMessageW(L"TaskbarCreated");
  return message;
}
}  // namespace

struct TrayIconEvents {
  static LRESULT CALLBACK ListenerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* tray = reinterpret_cast<TrayIcon*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (msg == TaskbarCreated() && msg != 0 && tray) {
      // An owner gone meanwhile has no icon to show.
      if (::IsWindow(tray->m_owner)) tray->m_added = tray->OfferToShell();
      return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
};

TrayIcon::TrayIcon() = default;

TrayIcon::~TrayIcon() { Remove(); }

bool TrayIcon::Add(Window* owner, UINT id, UINT callbackMsg, const Bitmap& icon, std::string_view tip) {
  Remove();
  if (!owner || !owner->IsAlive()) return false;
  m_owner = owner->GetSafeHwnd();
  m_id = id;
  m_callback = callbackMsg;
  m_icon = win32::IconFromBitmap(icon);
  m_tip = std::string(tip);
  static const ATOM listenerClass = win32::RegisterHelperClass(kListenerClass, TrayIconEvents::ListenerProc);
  if (listenerClass && TaskbarCreated()) {
    m_listener = CreateWindowExW(WS_EX_TOOLWINDOW, kListenerClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
    if (m_listener) {
      SetWindowLongPtrW(m_listener, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
      // An elevated client still hears the shell of the user's session.
      ChangeWindowMessageFilterEx(m_listener, TaskbarCreated(), MSGFLT_ALLOW, nullptr);
    }
  }
  m_added = OfferToShell();
  return m_added;
}

bool TrayIcon::OfferToShell() {
  NOTIFYICONDATAW nid = IconData(m_owner, m_id);
  nid.uFlags = NIF_MESSAGE | NIF_ICON;
  nid.uCallbackMessage = m_callback;
  nid.hIcon = m_icon;
  CopyTip(nid, m_tip);
  // The shell announces itself on other occasions too (a change of screen
  // resolution), with the icon still shown: it is brought up to date then.
  return Shell_NotifyIconW(NIM_ADD, &nid) || Shell_NotifyIconW(NIM_MODIFY, &nid);
}

bool TrayIcon::SetTip(std::string_view tip) {
  if (!m_added) return false;
  m_tip = std::string(tip);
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
  if (m_listener) DestroyWindow(m_listener);
  m_listener = nullptr;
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
