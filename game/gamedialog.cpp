// The game window's frame: initialisation, layout, painting, hit testing,
// cursors, title-bar drag and size drags.
#include "game/gamedialog.h"

#include <cstdio>

#include "game/clientcall.h"
#include "game/framepaint.h"
#include "platform/dc.h"
#include "platform/fonts.h"
#include "platform/trace.h"
#include "ui/webbrowser.h"
#include "ui/xskinbutton.h"

using namespace fw;

namespace {

void RegisterTemplate() {
  static bool done = false;
  if (done) return;
  done = true;
  // A frameless popup; OnInitDialog places it on the work area before it shows.
  RegisterDialogTemplate(CGameDialog::kTemplateId,
                         DialogTemplate{{0, 0, 405, 305}, WS_POPUP | WS_VISIBLE | DS_SETFONT, 0, ""});
}

}  // namespace

CGameDialog::CGameDialog(LauncherConfig& config, Window* parent) : Dialog(kTemplateId, parent), m_config(config) {
  RegisterTemplate();
}

CGameDialog::~CGameDialog() {
  m_browserStart.Cancel();
  // Children go before the window that holds them.
  for (auto& button : m_buttons) button->DestroyWindow();
  if (m_pBrowser) m_pBrowser->DestroyWindow();
  m_logo.DestroyWindow();
}

void CGameDialog::SetGameUrl(const std::string& url) { m_szGameUrl = url; }

CxSkinButton* CGameDialog::FindButtonByType(cfg::GameButtonKind kind) const {
  for (const auto& button : m_buttons) {
    if (cfg::Is(button->GetKindTag(), kind)) return button.get();
  }
  return nullptr;
}

void CGameDialog::OnInitDialog() {
  MC_TRACE("game window created");
  // The title's fonts get ready while the frame is cut and its controls made.
  fw::StartFontSetUp();
  Dialog::OnInitDialog();
  // The game's logo is the window's icon (taskbar and tray).
  std::vector<unsigned char> logoBytes;
  if (m_config.GetArchive().ReadEntry("config/logo.png", logoBytes)) {
    m_icon = DecodeImage(logoBytes.data(), logoBytes.size());
    if (m_icon) SetIcon(*m_icon);
  }

  const Rect work = fw::GetWorkArea();
  MoveWindow(work);
  const GlobalConfig& g = m_config.GetGlobal();
  m_nMinHeight = std::min(g.minGameHeight, work.Height());
  m_nMinWidth = std::min(g.minGameWidth, work.Width());
  SetWindowText(g.title);

  Image sheet;
  if (!m_config.LoadEntryImage("config/style.png", sheet) || !sheet.GetBitmap()) return;
  LoadFrame(*sheet.GetBitmap());

  // The frame, buttons, logo and title paint first, the page's rectangle in
  // plain colour; the engine loads once they are on screen.
  m_framePolls = 0;
  m_browserStart.WhenIdle([this] {
    CreateBrowserAfterFirstFrame();
    return false;
  });

  if (!CreateGameButtons(*sheet.GetBitmap())) return;

  Image logo;
  if (!m_config.LoadEntryImage("config/logo.png", logo)) return;
  const Rect logoRect = Rect::FromSize(g.logx, g.logy, logo.GetWidth(), logo.GetHeight());
  if (!m_logo.Create("", WS_CHILD | WS_VISIBLE | SS_BITMAP, logoRect, this, kLogoId)) return;
  m_logo.ModifyStyleEx(0, WS_EX_NOACTIVATE);
  m_logo.SetBitmap(logo.Detach());

  m_title = game::ConfiguredTitle(g);

  ModifyStyleEx(0, WS_EX_APPWINDOW);
  BuildShortcutTable();
  m_bInitialized = true;
  Maximize();
  LayoutControls();
}

void CGameDialog::CreateBrowserAfterFirstFrame() {
  if (!IsAlive() || m_bClosed) return;
  // Idle work runs below redraws, but the first paint waits for the X
  // server's expose: look again until the frame has drawn. A hidden or
  // minimised window draws nothing; a frame that never draws (40 looks,
  // about 200 ms) does not keep the game away either.
  constexpr int kMaxFramePolls = 40;
  if (IsWindowVisible() && !IsIconic() && PaintCount() == 0 && ++m_framePolls < kMaxFramePolls) {
    m_browserStart.After(5, [this] {
      CreateBrowserAfterFirstFrame();
      return false;
    });
    return;
  }
  MC_TRACE("game first frame");
  CreateBrowser();
}

void CGameDialog::CreateBrowser() {
  auto browser = std::make_unique<CWebBrowser>();
  // The first engine call: WebKitGTK loads here (bound on first use).
  if (!browser->Create(WS_CHILD | WS_VISIBLE | 0x1000, BrowserPlace(), this, kGameBrowserId)) {
    std::fprintf(stderr, "game window: the browser could not be created; the frame stays without a page\n");
    return;
  }
  m_pBrowser = std::move(browser);
  CWebBrowser* page = m_pBrowser.get();
  MC_TRACE("game browser created");
  // The plain colour stays until the page commits, so that no white engine
  // default flashes between frame and page.
  page->SetBackgroundColor(kGamePageFill);
  SetEventSink(kGameBrowserId, kNavigateComplete2, [page](ChildEvent&) { page->ResetBackgroundColor(); });
  SetEventSink(kGameBrowserId, kDocumentComplete, [this](ChildEvent&) {
    if (++m_documentCount == 1) MC_TRACE("game first document complete");
  });
  BrowserOptions options;
  options.contextMenu = false;
  options.scrollBars = false;
  options.silent = true;
  page->SetOptions(options);
  page->SetErrorPage(m_config.GetGlobal().errorPage);
  // Handed over before the page is asked for, so its first script can call;
  // only pages of the game address's site (and of where its load is
  // redirected) reach it, not a site a link in the game leads to.
  page->SetHostObject(game::ClientCallObject(*this), m_szGameUrl);
  // No blank page first: in a new web process it is one more navigation
  // before the game's, and the first completed document is the game's.
  page->Navigate(m_szGameUrl.c_str());
  m_webPage.Attach(page);
  // Keys go to the game from the start; those typed before the browser
  // existed had no page to reach and are gone.
  if (IsWindowVisible() && !IsIconic()) page->SetFocus();
}

Rect CGameDialog::BrowserPlace() const {
  if (m_bFullScreen) return {0, 0, m_rcFullScreen.Width(), m_rcFullScreen.Height()};
  const Rect client = GetClientRect();
  return game::BrowserRect(m_edges, client.Width(), client.Height(), m_bMaximized);
}

bool CGameDialog::LoadFrame(const Bitmap& sheet) {
  std::vector<std::string> errors;
  const bool complete = game::CutEdgeSlices(m_config, sheet, m_edges, m_edgeBitmaps, &errors);
  // An empty slice: the frame shows a gap there instead of failing.
  for (const auto& error : errors) std::fprintf(stderr, "game window: %s\n", error.c_str());
  return complete;
}

bool CGameDialog::CreateGameButtons(const Bitmap& sheet) {
  const auto& pics = m_config.GetPics();
  const Rect work = fw::GetWorkArea();
  const auto& records = m_config.GetGameButtons();
  for (std::size_t i = 0; i < records.size(); ++i) {
    const GameButton& g = records[i];
    const int k = g.image - 1;
    if (k < 0 || std::size_t(k) >= pics.size()) continue;
    const PicConfig& p = pics[std::size_t(k)];
    auto button = std::make_unique<CxSkinButton>();
    const Rect rect = Rect::FromSize(SaturateInt(static_cast<long long>(work.right) + g.x),
                                     SaturateInt(static_cast<long long>(work.top) + g.y), p.width, p.height);
    if (!button->Create(g.title, WS_CHILD | WS_VISIBLE, rect, this, g.type + game::kButtonIdBase)) {
      return false;
    }
    // The keyboard belongs to the game: a click runs the button, nothing more.
    button->ModifyStyleEx(0, WS_EX_NOACTIVATE);
    const long long step = static_cast<long long>(p.height) + p.interval;
    button->SetKindTag(static_cast<std::uint8_t>(g.type));
    SkinImages images;
    images.normal = CopyBitmapRect(&sheet, p.x, p.y, p.width, p.height);
    images.pressed = CopyBitmapRect(&sheet, p.x, SaturateInt(p.y + step), p.width, p.height);
    images.hover = CopyBitmapRect(&sheet, p.x, SaturateInt(p.y + 2 * step), p.width, p.height);
    button->ApplySkin(std::move(images));
    if (cfg::Is(g.type, cfg::GameButtonKind::kLink) || cfg::Is(g.type, cfg::GameButtonKind::kRecharge)) button->SetLinkUrl(g.url);
    if (!g.tips.empty()) button->SetTipText(g.tips);
    button->SetCaptionColor(static_cast<COLORREF>(g.color));
    button->SetSlotTag(static_cast<int>(i));
    m_buttons.push_back(std::move(button));
  }
  return true;
}

void CGameDialog::LayoutControls() {
  const Rect client = GetClientRect();
  const int W = client.Width(), H = client.Height();
  const auto& pics = m_config.GetPics();
  const auto& records = m_config.GetGameButtons();
  for (const auto& button : m_buttons) {
    const GameButton& g = records[std::size_t(button->GetSlotTag())];
    const PicConfig& p = pics[std::size_t(g.image - 1)];
    button->MoveWindow(game::ButtonLeft(m_edges, W, g.x, m_bMaximized), g.y, p.width, p.height, false);
  }
  if (m_pBrowser) m_pBrowser->MoveWindow(game::BrowserRect(m_edges, W, H, m_bMaximized), true);
  Invalidate();
}

void CGameDialog::OnPaint(DC& dc) {
  if (IsIconic() || m_bFullScreen) return;
  const Rect client = GetClientRect();
  // The page's rectangle in plain colour beneath the browser: all there is
  // of the page before the browser exists, and wherever its view has not
  // drawn yet.
  dc.FillSolidRect(game::BrowserRect(m_edges, client.Width(), client.Height(), m_bMaximized), kGamePageFill);
  game::PaintFrame(dc, m_edges, m_edgeBitmaps, client.Width(), client.Height(), m_bMaximized, m_title);
}

int CGameDialog::OnNcHitTest(Point screen) const {
  if (m_bFullScreen || m_bMaximized) return HTCLIENT;
  return game::HitTest(m_edges, GetWindowRect(), screen);
}

bool CGameDialog::OnSetCursor(HWND under, int hit) {
  // Children keep their own pointer shapes (links and text in the page).
  if (under != GetSafeHwnd()) return false;
  fw::SetCursor(fw::CursorForHit(hit), this);
  return true;
}

void CGameDialog::OnMouseMove(WPARAM keys, Point client) {
  if (m_sizeCommand) {
    const Rect now = GetWindowRect();
    const Point screen{client.x + now.left, client.y + now.top};
    Rect proposal = game::SizeDragRect(m_sizeStartRect, m_sizeCommand, screen.x - m_sizeStartCursor.x,
                                       screen.y - m_sizeStartCursor.y);
    SendMessage(WM_SIZING, WPARAM(m_sizeCommand - SC_SIZE), reinterpret_cast<LPARAM>(&proposal));
    if (proposal != now) MoveWindow(proposal);
    return;
  }
  if (keys == MK_LBUTTON && !m_bMaximized && !m_bFullScreen && client.y < m_edges.TitleHeight()) {
    // The window follows the cursor; afterwards the cursor is at the same
    // client point again, so the last point stays.
    if (client != m_lastCursor) {
      Rect r = GetWindowRect();
      r.Offset(client.x - m_lastCursor.x, client.y - m_lastCursor.y);
      MoveWindow(r);
    }
    return;
  }
  m_lastCursor = client;
}

// Size drags run here rather than in the window manager, so that every
// proposal passes WM_SIZING: a drag below the minimum from the left or top
// pushes the opposite edge out.
void CGameDialog::BeginSizeDrag(UINT sizeCommand) {
  m_sizeCommand = sizeCommand;
  m_sizeStartRect = GetWindowRect();
  m_sizeStartCursor = GetCursorPos();
  SetCapture();
}

void CGameDialog::EndSizeDrag() {
  if (!m_sizeCommand) return;
  m_sizeCommand = 0;
  if (GetCapture() == this) ReleaseCapture();
}

void CGameDialog::OnSizing(Rect* proposal) {
  if (proposal) game::ApplyMinimumSize(*proposal, m_nMinWidth, m_nMinHeight);
}

void CGameDialog::OnSize() {
  if (!m_bInitialized) return;
  if (!m_bFullScreen) LayoutControls();
  if (m_pBrowser) m_pBrowser->Invalidate();
}

void CGameDialog::SetButtonsVisible(bool visible) {
  for (const auto& button : m_buttons) button->ShowWindow(visible ? SW_SHOWNORMAL : SW_HIDE);
  if (m_logo.IsAlive()) m_logo.ShowWindow(visible ? SW_SHOWNORMAL : SW_HIDE);
}

void CGameDialog::ShowButtonOfType(cfg::GameButtonKind kind, bool show) {
  if (CxSkinButton* button = FindButtonByType(kind)) button->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

LRESULT CGameDialog::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_PAINT:
      if (auto* dc = reinterpret_cast<DC*>(wParam)) OnPaint(*dc);
      return 0;
    case WM_NCHITTEST:
      return OnNcHitTest({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    case WM_NCLBUTTONDOWN:
      // Border presses become size commands; nothing else starts a system drag.
      if (const UINT command = game::SizeCommandForHit(int(wParam))) SendMessage(WM_SYSCOMMAND, command, lParam);
      return 0;
    case WM_SYSCOMMAND:
      if ((UINT(wParam) & 0xFFF0) == SC_SIZE) {
        BeginSizeDrag(UINT(wParam));
        return 0;
      }
      break;
    case WM_SETCURSOR:
      if (OnSetCursor(reinterpret_cast<HWND>(wParam), int(std::int16_t(LOWORD(std::uintptr_t(lParam)))))) return 1;
      break;
    case WM_MOUSEMOVE:
      OnMouseMove(wParam, {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      return 0;
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED:
      EndSizeDrag();
      break;
    case WM_SIZING:
      OnSizing(reinterpret_cast<Rect*>(lParam));
      return 1;
    case WM_SIZE:
      if (wParam != SIZE_MINIMIZED) OnSize();
      break;
    case WM_TRAYNOTIFY:
      OnTrayNotify(wParam, lParam);
      return 0;
    default:
      break;
  }
  return Dialog::WindowProc(msg, wParam, lParam);
}
