#pragma once
// The game window: a frameless, resizable window painted from the sprite
// sheet's edge slices, with title, logo and game buttons in its title bar and
// the game page in a browser filling the rest. It starts maximized on the
// work area; its commands (buttons, settings menu, F-keys, boss key and tray,
// full screen, clean-up, re-login, close) and the calls between page script
// and client live here too.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "package/launcherconfig.h"
#include "ui/webpage.h"
#include "game/framelogic.h"
#include "game/framepaint.h"
#include "platform/dialog.h"
#include "platform/scheduledcall.h"
#include "platform/static.h"
#include "platform/tray.h"

class CxSkinButton;
class CWebBrowser;

// The tray icon's ID and callback message.
constexpr fw::UINT kTrayIconId = 128;
constexpr fw::UINT WM_TRAYNOTIFY = fw::WM_USER + 1001;  // 2025
// Control IDs: the browser and the logo.
constexpr int kGameBrowserId = 170;
constexpr int kLogoId = 300;
// The page's rectangle until the page draws: painted by the frame beneath
// the browser, and the browser's own background until the game page commits.
constexpr fw::COLORREF kGamePageFill = 0x000000;  // black

class CGameDialog : public fw::Dialog {
 public:
  static constexpr unsigned kTemplateId = 107;
  // The configuration is read (and its package images loaded) while the
  // window lives; the caller keeps it alive.
  explicit CGameDialog(LauncherConfig& config, fw::Window* parent = nullptr);
  ~CGameDialog() override;

  // The game page's address (program text), kept whole: login tokens make
  // addresses long, and a cut one would sign the player in wrongly.
  void SetGameUrl(const std::string& url);
  const std::string& GetGameUrl() const { return m_szGameUrl; }

  CxSkinButton* FindButtonByType(cfg::GameButtonKind kind) const;
  void LayoutControls();

  // --- commands ---
  void Maximize();
  void Restore();
  void Minimize();
  void EnterFullScreen();
  void ExitFullScreen();
  void ToggleFullScreen();
  void HideToTray();
  void ShowSettingsMenu();
  void OnClean();
  void ClearUrlCache();
  void OnRelogin();
  void RestartClient();
  // Ends the dialog with IDOK, without a question.
  void CloseDialog();

  // --- script bridge ---
  // window.external.JsCallClient, its arguments in script order.
  void OnJsCallClient(const std::vector<ScriptValue>& args);
  // Calls the page's ClientCallJs with the code and `values`, as strings.
  bool NotifyPage(int code, const std::vector<int>& values = {});

  // --- framework hooks ---
  void OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  bool OnCommand(fw::WPARAM wParam, fw::LPARAM lParam) override;
  bool PreTranslateMessage(fw::MSG* msg) override;
  fw::LRESULT WindowProc(fw::UINT msg, fw::WPARAM wParam, fw::LPARAM lParam) override;

  // --- state, for the owner and tests ---
  bool IsInitialized() const { return m_bInitialized; }
  bool IsMaximized() const { return m_bMaximized; }
  bool IsFullScreen() const { return m_bFullScreen; }
  bool IsClosed() const { return m_bClosed; }
  const std::string& GetTitleText() const { return m_title.text; }
  const game::EdgeSizes& GetEdges() const { return m_edges; }
  const fw::Rect& GetNormalRect() const { return m_rcNormal; }
  bool HasNormalRect() const { return m_bHasNormalRect; }
  int GetMinTrackWidth() const { return m_nMinWidth; }
  int GetMinTrackHeight() const { return m_nMinHeight; }
  const std::vector<std::unique_ptr<CxSkinButton>>& GetButtons() const { return m_buttons; }
  // Null until the pass after the frame's first paint (CreateBrowser).
  CWebBrowser* GetBrowser() const { return m_pBrowser.get(); }
  fw::Static& GetLogo() { return m_logo; }
  const fw::TrayIcon& GetTrayIcon() const { return m_tray; }
  game::Command GetShortcut(int key) const { return m_shortcuts[std::size_t(key)]; }
  int GetDocumentCount() const { return m_documentCount; }

 private:
  // Frame (gamedialog.cpp).
  bool LoadFrame(const fw::Bitmap& sheet);
  bool CreateGameButtons(const fw::Bitmap& sheet);
  void OnPaint(fw::DC& dc);
  int OnNcHitTest(fw::Point screen) const;
  bool OnSetCursor(fw::HWND under, int hit);
  void OnMouseMove(fw::WPARAM keys, fw::Point client);
  void BeginSizeDrag(fw::UINT sizeCommand);
  void EndSizeDrag();
  void OnSizing(fw::Rect* proposal);
  void OnSize();
  // The frame is on screen before the engine loads: the browser comes in a
  // later main-loop pass, at the place the window's state gives it then.
  void CreateBrowserAfterFirstFrame();
  void CreateBrowser();
  fw::Rect BrowserPlace() const;
  void SetButtonsVisible(bool visible);
  void ShowButtonOfType(cfg::GameButtonKind kind, bool show);

  // Commands (gamecommands.cpp).
  void BuildShortcutTable();
  // Every command of a button, menu entry, F-key or title double-click runs
  // here, and the page gets the keyboard back afterwards.
  void RunCommand(game::Command command);
  // Gives the keyboard to the page, unless the window is hidden, minimised or closing.
  void KeysToPage();
  bool AskToClose();
  void OnTrayNotify(fw::WPARAM id, fw::LPARAM mouseMsg);
  void PlaceWindow(const fw::Rect& rect);
  void MaximizeTo(const fw::Rect& workArea);

  LauncherConfig& m_config;
  std::unique_ptr<CWebBrowser> m_pBrowser;
  std::string m_szGameUrl;
  game::EdgeSlices m_edgeBitmaps;  // 1..8
  game::EdgeSizes m_edges;
  fw::Static m_logo;
  std::vector<std::unique_ptr<CxSkinButton>> m_buttons;  // in creation order
  std::array<game::Command, 13> m_shortcuts{};
  game::FrameTitle m_title;  // text, place, colour and font of the painted title
  bool m_bFullScreen = false;
  bool m_bMaximized = false;
  fw::Rect m_rcFullScreen;
  fw::Rect m_rcBeforeFullScreen;
  fw::Rect m_rcNormal;
  bool m_bHasNormalRect = false;
  int m_nMinWidth = 0;
  int m_nMinHeight = 0;
  bool m_bInitialized = false;
  bool m_bClosed = false;
  fw::BitmapPtr m_icon;
  CWebPage m_webPage;
  fw::TrayIcon m_tray;
  int m_documentCount = 0;
  // The last cursor position of the title-bar drag, in client coordinates.
  fw::Point m_lastCursor;
  // A size drag in progress: its command, starting rectangle and cursor.
  fw::UINT m_sizeCommand = 0;
  fw::Rect m_sizeStartRect;
  fw::Point m_sizeStartCursor;
  // The browser's creation while it waits for the frame's first paint.
  fw::ScheduledCall m_browserStart;
  int m_framePolls = 0;
};
