// The game window's commands: buttons, settings menu, F-keys, window
// states, boss key and tray icon, clean-up, re-login and closing; and the
// calls between page script and the window.
#include <cstdio>

#include "game/gamedialog.h"
#include "platform/menu.h"
#include "platform/selfpath.h"
#include "platform/shell.h"
#include "ui/webbrowser.h"
#include "ui/xskinbutton.h"

using namespace fw;
using game::Command;

namespace {

constexpr unsigned kQuestion = MB_OKCANCEL | MB_DEFBUTTON2 | MB_SYSTEMMODAL | MB_TASKMODAL;  // 0x3101

Command ButtonCommand(int type) {
  using enum cfg::GameButtonKind;
  switch (static_cast<cfg::GameButtonKind>(type)) {
    case kClose: return Command::Close;
    case kMaximize: return Command::Maximize;
    case kMinimize: return Command::Minimize;
    case kBossKey: return Command::BossKey;
    case kRestore: return Command::Restore;
    case kSettings: return Command::Settings;
    default: return Command::Nothing;
  }
}

bool IsKey(const MSG* msg, UINT vk) { return msg->message == WM_KEYDOWN && msg->wParam == vk; }

}  // namespace

void CGameDialog::BuildShortcutTable() {
  m_shortcuts = game::BuildShortcutTable(m_config.GetGameButtons(), m_config.GetMenus());
}

void CGameDialog::RunCommand(Command command) {
  switch (command) {
    case Command::Close: OnCancel(); break;
    case Command::BossKey: HideToTray(); break;
    case Command::Settings: ShowSettingsMenu(); break;
    case Command::Minimize: Minimize(); break;
    case Command::Maximize: Maximize(); break;
    case Command::Restore: Restore(); break;
    case Command::Clean: OnClean(); break;
    case Command::Relogin: OnRelogin(); break;
    case Command::FullScreen: ToggleFullScreen(); break;
    case Command::Nothing: break;
  }
  KeysToPage();
}

void CGameDialog::KeysToPage() {
  // Hidden, minimised or closing, the window has no keyboard to give.
  if (m_bClosed || !IsWindowVisible() || IsIconic()) return;
  // A question or menu that had the keyboard may have left it nowhere.
  SetForegroundWindow();
  // Before the browser exists the window keeps the keyboard (its F-keys
  // work); the browser takes it when it is made.
  if (m_pBrowser) m_pBrowser->SetFocus();
}

bool CGameDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
  const int id = int(LOWORD(wParam));
  // IDOK and IDCANCEL (a close request of the window manager) ask to close.
  if ((id == IDOK || id == IDCANCEL) && HIWORD(wParam) == BN_CLICKED) {
    RunCommand(Command::Close);
    return true;
  }
  if (id > game::kButtonIdBase && id <= game::kButtonIdBase + 12 && HIWORD(wParam) == BN_CLICKED) {
    const Command command = ButtonCommand(id - game::kButtonIdBase);
    if (command != Command::Nothing) {
      RunCommand(command);
      return true;
    }
  }
  if (id > game::kMenuIdBase && id <= game::kMenuIdBase + 3) {
    RunCommand(game::MenuCommand(id - game::kMenuIdBase));
    return true;
  }
  return Dialog::OnCommand(wParam, lParam);
}

bool CGameDialog::PreTranslateMessage(MSG* msg) {
  // Enter and Escape belong to the page and never end the game.
  if (IsKey(msg, VK_RETURN) || IsKey(msg, VK_ESCAPE)) return false;
  if (msg->message == WM_KEYDOWN && msg->wParam >= VK_F1 && msg->wParam <= VK_F12) {
    const Command command = m_shortcuts[std::size_t(msg->wParam - VK_F1 + 1)];
    if (command != Command::Nothing) RunCommand(command);
    return true;
  }
  if (msg->message == WM_RBUTTONDOWN || msg->message == WM_RBUTTONUP) {
    // The page hears of right clicks instead of showing a context menu.
    if (msg->pt.y >= 0) {
      NotifyPage(msg->message == WM_RBUTTONDOWN ? 2 : 3, {msg->pt.x, msg->pt.y});
    }
    return true;
  }
  if (msg->message == WM_LBUTTONDBLCLK && !m_bFullScreen &&
      (msg->hwnd == GetSafeHwnd() || msg->hwnd == m_logo.GetSafeHwnd())) {
    const int top = GetWindowRect().top;
    if (top < msg->pt.y && msg->pt.y < top + m_edges.TitleHeight()) {
      RunCommand(m_bMaximized ? Command::Restore : Command::Maximize);
      return true;
    }
  }
  return Dialog::PreTranslateMessage(msg);
}

// ---- closing ------------------------------------------------------------------

bool CGameDialog::AskToClose() {
  const std::string caption = fw::BaseName(fw::ExecutablePath());
  return fw::MessageBox(GetSafeHwnd(), m_config.GetGlobal().closeMsg, caption, kQuestion) == IDOK;
}

void CGameDialog::OnOK() { OnCancel(); }

void CGameDialog::OnCancel() {
  if (AskToClose()) CloseDialog();
}

void CGameDialog::CloseDialog() {
  m_bClosed = true;
  m_tray.Remove();
  Dialog::EndDialog(IDOK);
}

void CGameDialog::OnRelogin() {
  if (!AskToClose()) return;
  RestartClient();
  CloseDialog();
}

void CGameDialog::RestartClient() { fw::StartProcess(fw::ExecutablePath()); }

void CGameDialog::OnClean() {
  const GlobalConfig& g = m_config.GetGlobal();
  if (fw::MessageBox(GetSafeHwnd(), g.clearFlashMsg, g.clearFlashTitle, kQuestion) == IDOK) ClearUrlCache();
}

void CGameDialog::ClearUrlCache() { CWebBrowser::ClearCaches(); }

// ---- window states ----------------------------------------------------------------

void CGameDialog::PlaceWindow(const Rect& rect) {
  MoveWindow(rect);
  if (IsIconic()) ShowWindow(SW_SHOWNORMAL);
}

void CGameDialog::Maximize() { MaximizeTo(fw::GetWorkArea()); }

void CGameDialog::MaximizeTo(const Rect& workArea) {
  if (m_bHasNormalRect && !m_bMaximized) m_rcNormal = GetWindowRect();
  m_bMaximized = true;
  ShowButtonOfType(cfg::GameButtonKind::kRestore, true);
  ShowButtonOfType(cfg::GameButtonKind::kMaximize, false);
  PlaceWindow(workArea);
}

void CGameDialog::Restore() {
  m_bMaximized = false;
  if (!m_bHasNormalRect) {
    const GlobalConfig& g = m_config.GetGlobal();
    m_rcNormal = game::CentredRestoreRect(fw::GetWorkArea(), g.minGameWidth, g.minGameHeight);
    m_bHasNormalRect = true;
  }
  ShowButtonOfType(cfg::GameButtonKind::kRestore, false);
  ShowButtonOfType(cfg::GameButtonKind::kMaximize, true);
  PlaceWindow(m_rcNormal);
}

void CGameDialog::Minimize() { ShowWindow(SW_MINIMIZE); }

void CGameDialog::ToggleFullScreen() {
  if (m_bFullScreen) ExitFullScreen();
  else EnterFullScreen();
}

void CGameDialog::EnterFullScreen() {
  m_rcBeforeFullScreen = GetWindowRect();
  if (!m_bMaximized) m_rcNormal = m_rcBeforeFullScreen;
  m_rcFullScreen = GetMonitorRect();
  SetButtonsVisible(false);
  if (m_pBrowser) m_pBrowser->MoveWindow(0, 0, m_rcFullScreen.Width(), m_rcFullScreen.Height());
  m_bFullScreen = true;
  Invalidate();  // the frame is no longer painted
  // A window manager places it itself, and keeps the rectangle it had
  // before for the way back.
  SetFullScreen(true);
}

void CGameDialog::ExitFullScreen() {
  SetButtonsVisible(true);
  m_bFullScreen = false;
  SetFullScreen(false);
  MoveWindow(m_rcBeforeFullScreen);
  // Back to the work area it left: while a window is full screen GDK may
  // report the whole monitor as work area.
  if (m_bMaximized) MaximizeTo(m_rcBeforeFullScreen);
  else Restore();
  // Where the work area is the whole monitor the window keeps its size and
  // hears no size change: the page still covers the title bar until laid out.
  LayoutControls();
}

// ---- boss key and tray --------------------------------------------------------------

void CGameDialog::HideToTray() {
  if (!TrayIcon::HostPresent()) {
    // Hidden without an icon the game could never come back: with a window
    // manager it goes to the taskbar instead; without one it stays.
    if (HasWindowManager()) Minimize();
    else std::fprintf(stderr, "game window: no tray host and no window manager; the boss key does nothing\n");
    return;
  }
  if (!m_tray.IsAdded()) {
    Bitmap fallback(16, 16);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) fallback.SetPixel(x, y, 0xFF2C5282);
    const std::string tip = game::TrayTip(m_config.GetGlobal().notityTitle);
    m_tray.Add(this, kTrayIconId, WM_TRAYNOTIFY, m_icon ? *m_icon : fallback, tip);
  }
  ShowWindow(SW_HIDE);
}

void CGameDialog::OnTrayNotify(WPARAM id, LPARAM mouseMsg) {
  if (id != kTrayIconId) return;
  if (mouseMsg == WM_LBUTTONUP || mouseMsg == WM_LBUTTONDBLCLK) {
    ShowWindow(SW_SHOW);
    KeysToPage();
    return;
  }
  if (mouseMsg != WM_RBUTTONUP) return;
  Menu menu;
  menu.CreatePopupMenu();
  menu.AppendMenu(MF_STRING, UINT(IDCANCEL), m_config.GetGlobal().notifyCloseTitle);
  const Point at = GetCursorPos();
  // Anchored on the screen: the window it belongs to is hidden.
  const UINT chosen = menu.TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD, at.x, at.y, nullptr);
  if (chosen == UINT(IDCANCEL)) RunCommand(Command::Close);
  m_tray.Remove();
  // Without its icon a hidden game could never come back.
  if (!m_bClosed && !IsWindowVisible()) {
    ShowWindow(SW_SHOW);
    KeysToPage();
  }
}

void CGameDialog::ShowSettingsMenu() {
  Point at = GetCursorPos();
  if (CxSkinButton* settings = FindButtonByType(cfg::GameButtonKind::kSettings)) {
    const Rect r = settings->GetWindowRect();
    at = {r.left, r.bottom + 1};
  }
  Menu menu;
  menu.CreatePopupMenu();
  for (const game::MenuEntry& entry : game::BuildSettingsMenu(m_config.GetMenus(), m_config.GetGlobal().version)) {
    menu.AppendMenu(MF_STRING, entry.id, entry.text);
  }
  menu.TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, at.x, at.y, this);
}

// ---- script bridge ----------------------------------------------------------------

void CGameDialog::OnJsCallClient(const std::vector<ScriptValue>& args) {
  if (args.empty()) return;
  const int code = game::ScriptCode(args.front());
  // The value is the next-to-last script argument.
  const ScriptValue* value = args.size() >= 2 ? &args[args.size() - 2] : nullptr;
  std::string text;
  using enum cfg::ScriptCode;
  switch (static_cast<cfg::ScriptCode>(code)) {
    case kClose:
      CloseDialog();
      break;
    case kRestart:
      RestartClient();
      CloseDialog();
      break;
    case kRechargeUrl: {
      CxSkinButton* recharge = FindButtonByType(cfg::GameButtonKind::kRecharge);
      if (recharge && value && game::ScriptText(*value, 255, &text)) recharge->SetLinkUrl(text);
      break;
    }
    case kTitle:
      if (value && game::ScriptText(*value, 255, &text)) {
        m_title.text = game::ComposeTitle(m_config.GetGlobal().title, text);
        LayoutControls();
        if (m_pBrowser) m_pBrowser->Invalidate();
      }
      break;
    default:  // kAccepted3, kAccepted5 and unknown codes change nothing
      break;
  }
}

bool CGameDialog::NotifyPage(int code, const std::vector<int>& values) {
  // The page's ClientCallJs takes its numbers as strings.
  std::vector<ScriptValue> args{ScriptValue(std::to_string(code))};
  for (int value : values) args.emplace_back(std::to_string(value));
  return m_webPage.CallScriptFunction("ClientCallJs", args).has_value();
}
