// Popup menus are the system's: AppendMenuW items, TrackPopupMenu's own
// modal loop, run for a hidden window of ours that hears when the menu shows.
#include "platform/menu.h"

#include "platform/win32/wide.h"
#include "platform/win32/winapi.h"

namespace fw {

namespace {
std::function<void(Menu*)>& ShownHook() {
  static std::function<void(Menu*)> hook;
  return hook;
}

struct Track {
  Menu* menu;
  bool shown = false;
};

LRESULT CALLBACK MenuOwnerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The menu loop goes idle once the menu is on screen.
  if (msg == WM_ENTERIDLE && wParam == MSGF_MENU) {
    auto* track = reinterpret_cast<Track*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (track && !track->shown) {
      track->shown = true;
      if (ShownHook()) ShownHook()(track->menu);
    }
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

HWND NewMenuOwner(Track* track) {
  static const ATOM atom = win32::RegisterHelperClass(L"fwMenuOwner", MenuOwnerProc);
  if (!atom) return nullptr;
  HWND hwnd = CreateWindowExW(WS_EX_TOOLWINDOW, L"fwMenuOwner", L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
  if (hwnd) SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(track));
  return hwnd;
}
}  // namespace

void Menu::SetShownHook(std::function<void(Menu*)> hook) { ShownHook() = std::move(hook); }

Menu::~Menu() { DestroyMenu(); }

bool Menu::CreatePopupMenu() {
  DestroyMenu();
  m_menu = ::CreatePopupMenu();
  return m_menu != nullptr;
}

bool Menu::AppendMenu(UINT flags, UINT id, std::string_view text) {
  if (!m_menu) return false;
  // The MF_ numbers are the system's own.
  if (flags & MF_SEPARATOR) {
    if (!AppendMenuW(m_menu, MF_SEPARATOR, 0, nullptr)) return false;
    id = 0;
  } else if (!AppendMenuW(m_menu, flags, id, win32::Widen(text).c_str())) {
    return false;
  }
  m_items.push_back({id});
  return true;
}

UINT Menu::TrackPopupMenu(UINT flags, int x, int y, Window* owner) {
  if (!m_menu) return 0;
  Track track{this};
  HWND menuOwner = NewMenuOwner(&track);
  if (!menuOwner) return 0;
  // A menu closes on a click elsewhere only while its owner is in front.
  ::SetForegroundWindow(menuOwner);
  const UINT chosen = UINT(::TrackPopupMenu(m_menu, (flags & TPM_RIGHTBUTTON) | TPM_LEFTALIGN | TPM_RETURNCMD |
                                                        TPM_NONOTIFY,
                                            x, y, 0, menuOwner, nullptr));
  ::DestroyWindow(menuOwner);

  if (flags & TPM_RETURNCMD) return chosen;
  if (chosen && owner && owner->IsAlive() && !(flags & TPM_NONOTIFY)) {
    owner->SendMessage(WM_COMMAND, MAKEWPARAM(chosen, 0), 0);
  }
  return chosen ? 1 : 0;
}

void Menu::DestroyMenu() {
  if (m_menu) ::DestroyMenu(m_menu);
  m_menu = nullptr;
  m_items.clear();
}

}  // namespace fw
