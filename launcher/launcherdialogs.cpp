#include "launcher/launcherdialogs.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <cstdio>
#include <string>

#include "package/shortcut.h"
#include "launcher/gamestart.h"
#include "platform/dc.h"
#include "platform/msgbox.h"
#include "platform/trace.h"
#include "ui/webbrowser.h"
#include "update/updatetask.h"

using namespace fw;

namespace {

void RegisterTemplates() {
  static bool done = false;
  if (done) return;
  done = true;
  // An overlapped captioned window; the picture replaces caption and size.
  RegisterDialogTemplate(CLauncherTranslucentDlg::kTemplateId,
                         DialogTemplate{{0, 0, 320, 200}, WS_CAPTION | WS_SYSMENU, 0, "Dialog"});
  // A frameless popup without controls of its own.
  RegisterDialogTemplate(CLauncherStandardDlg::kTemplateId,
                         DialogTemplate{{0, 0, 320, 200}, WS_POPUP | WS_VISIBLE | WS_SYSMENU, 0, ""});
}

constexpr UINT kRefreshKey = VK_F1 + 4;  // F5

bool IsKeyDown(const MSG* msg, UINT vk) { return msg->message == WM_KEYDOWN && msg->wParam == vk; }

// The page a key is aimed at, or null. Keys aimed at a page go to the page:
// the browser's own keyboard handling comes before any filter of the
// windows around it.
CWebBrowser* PageOf(const MSG* msg) {
  for (Window* w = Window::FromHandle(msg->hwnd); w; w = w->IsToplevel() ? nullptr : w->GetParent())
    if (auto* page = dynamic_cast<CWebBrowser*>(w)) return page;
  return nullptr;
}

}  // namespace

// ---- control layer ------------------------------------------------------------

CLauncherStandardDlg::CLauncherStandardDlg(LauncherConfig& config, Window* owner, Size pictureSize,
                                           UpdateTask* updateCheck)
    : CStandardDialog(kTemplateId, kKeyColor, owner),
      m_config(config),
      m_pictureSize(pictureSize),
      m_updateCheck(updateCheck) {
  RegisterTemplates();
}

CLauncherStandardDlg::~CLauncherStandardDlg() {
  m_afterFrame.Cancel();
  // Each window goes while its object is still whole.
  for (const LinkButton& link : m_linkButtons) link.button->DestroyWindow();
  for (const auto& area : m_htmlAreas) area->DestroyWindow();
  m_linkButtons.clear();
  m_htmlAreas.clear();
}

void CLauncherStandardDlg::OnInitDialog() {
  MC_TRACE("launcher layer created");
  CStandardDialog::OnInitDialog();
  m_documentCount = 0;

  LauncherConfig& config = m_config;
  const GlobalConfig& g = config.GetGlobal();

  Window* owner = GetLayerOwner();
  if (!owner) return;
  m_fillColor = static_cast<COLORREF>(g.loginCenterColor);
  const std::string& title = g.title;
  SetWindowText(title);
  owner->SetWindowText(title);

  // Page area events: only the first page area reports (the game start
  // address through its navigation watch, CreateNextPageArea).
  SetEventSink(kFirstPageAreaId, kDocumentComplete, [this](ChildEvent& ev) { OnDocumentComplete(ev); });

  // Buttons now, page areas after the first frame (ScheduleAfterFirstFrame).
  // Page areas keep their IDs in configuration order; a link that fails here
  // stops the links after it, page areas included.
  m_pendingAreas.clear();
  m_areaRects.clear();
  m_nextArea = 0;
  m_linksComplete = false;
  int section = 0;
  for (const ButtonConfig& link : config.GetLinks()) {
    ++section;
    using enum cfg::LinkKind;
    if (cfg::Is(link.type, kLinkButton) || cfg::Is(link.type, kMinimize) || cfg::Is(link.type, kClose)) {
      char name[64];
      std::snprintf(name, sizeof name, "config/%d_n.png", section);
      Image normal;
      if (!config.LoadEntryImage(name, normal)) return;
      auto made = std::make_unique<CxSkinButton>();
      const Rect rect = Rect::FromSize(link.x, link.y, normal.GetWidth(), normal.GetHeight());
      if (!made->Create("", WS_CHILD | WS_VISIBLE, rect, this, kLinkIdBase + link.type)) return;
      // Kept from here on, images or not.
      CxSkinButton* button = m_linkButtons.emplace_back(LinkButton{std::move(made), section}).button.get();
      std::snprintf(name, sizeof name, "config/%d_d.png", section);
      Image pressed;
      if (!config.LoadEntryImage(name, pressed)) return;
      SkinImages images;
      images.normal = normal.Detach();
      images.pressed = pressed.Detach();
      button->ApplySkin(std::move(images), 0, 0, 0);
      button->SetLinkUrl(link.url);
      button->SetKindTag(static_cast<std::uint8_t>(link.type));
    } else if (cfg::Is(link.type, kPageArea)) {
      m_pendingAreas.emplace_back(section, &link);
      // The first frame already shows the fill block where the pages will be.
      m_rcHtml = PageAreaRect(link);
      m_areaRects.push_back(m_rcHtml);
    }
  }
}

Rect CLauncherStandardDlg::PageAreaRect(const ButtonConfig& link) const {
  // Only the part on the picture can be seen: a page is never laid out, nor
  // its view allocated, larger than the launcher, whatever the text says.
  const Rect asked = Rect::FromSize(link.x, link.y, std::max(link.width, 0), std::max(link.height, 0));
  const Rect cut{std::max(asked.left, 0), std::max(asked.top, 0), std::min(asked.right, m_pictureSize.cx),
                 std::min(asked.bottom, m_pictureSize.cy)};
  return cut.IsEmpty() ? Rect{} : cut;
}

void CLauncherStandardDlg::ScheduleAfterFirstFrame() {
  if (m_linksComplete || m_afterFrame.IsPending()) return;
  // Idle work runs below redraws: both windows' first frames go out first.
  m_afterFrame.WhenIdle([this] {
    AfterFirstFrame();
    return false;
  });
}

void CLauncherStandardDlg::AfterFirstFrame() {
  Window* owner = GetLayerOwner();
  if (owner && owner->IsWindowVisible() && owner->PaintCount() == 0) {
    // The picture has not drawn yet: look again once it may have.
    m_afterFrame.After(5, [this] {
      AfterFirstFrame();
      return false;
    });
    return;
  }
  MC_TRACE("launcher first frame");
  // Nothing is composed over the launcher's picture: the window keeps its
  // own copy, the decoded one is not read again.
  if (auto* picture = dynamic_cast<CTranslucentDialog*>(owner)) picture->DropPicture();
  // One area per pass: the engine starts the first page's load between them.
  m_afterFrame.WhenIdle([this] {
    if (CreateNextPageArea()) return true;
    StartUpdateCheck();
    return false;
  });
}

bool CLauncherStandardDlg::CreateNextPageArea() {
  if (m_nextArea >= m_pendingAreas.size()) return false;
  const auto [section, link] = m_pendingAreas[m_nextArea++];
  {
    const Rect rect = PageAreaRect(*link);
    const int id = kFirstPageAreaId + static_cast<int>(m_htmlAreas.size());
    CWebBrowser* area = m_htmlAreas.emplace_back(std::make_unique<CWebBrowser>()).get();
    if (!area->Create(WS_CHILD, rect, this, id)) {
      // The links after this one go too, as if never made.
      std::fprintf(stderr, "launcher: the page area of [link%d] could not be created; the links after it are not made\n",
                   section);
      std::erase_if(m_linkButtons, [failed = section](const LinkButton& made) {
        if (made.section <= failed) return false;
        made.button->DestroyWindow();
        return true;
      });
      m_nextArea = m_pendingAreas.size();
      // No page comes to this area or the ones after it.
      m_areaRects.resize(m_htmlAreas.size() - 1);
      Invalidate();
      return false;
    }
    MC_TRACE("launcher page area created");
    // Until its own page commits, an area shows the centre colour rather
    // than the picture through an empty view.
    area->SetBackgroundColor(m_fillColor);
    SetEventSink(id, kNavigateComplete2, [area](ChildEvent& ev) {
      if (ev.url != "about:blank") area->ResetBackgroundColor();
    });
    // No host object: page script finds nothing on window.external.
    BrowserOptions options;
    options.contextMenu = false;
    options.scrollBars = false;
    options.hardwareAcceleration = false;
    area->SetOptions(options);
    area->SetErrorPage(m_config.GetGlobal().errorPage);
    // The game starts from what the first area's own document follows, or a
    // frame of its site: never from a frame of another site (an advert).
    if (id == kFirstPageAreaId)
      area->WatchNavigations(m_config.GetGameHeader(),
                             [this](const std::string& url) { OnGameAddressFollowed(url); });
    // No blank page first: the first completed document is the page's own.
    area->Navigate(link->url.c_str());
  }
  return true;
}

void CLauncherStandardDlg::StartUpdateCheck() {
  m_pendingAreas.clear();
  m_linksComplete = true;
  if (!m_updateCheck) return;
  if (!m_updateCheck->Start()) std::fprintf(stderr, "launcher: the update check could not be started\n");
  MC_TRACE("launcher update check started");
}

LRESULT CLauncherStandardDlg::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_PAINT) {
    OnPaint(reinterpret_cast<DC*>(wParam));
    ScheduleAfterFirstFrame();
  }
  return CStandardDialog::WindowProc(msg, wParam, lParam);
}

void CLauncherStandardDlg::OnPaint(DC* dc) {
  // Each page area is a block of the fill colour until its view draws: while
  // the pages are hidden, and after they are shown until the engine has
  // painted them (a busy or slow engine process draws nothing at first, and
  // the layer's key colour would show the picture through the empty view).
  if (!dc) return;
  for (const Rect& r : m_areaRects) dc->FillSolidRect(r, m_fillColor);
}

bool CLauncherStandardDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  switch (LOWORD(wParam)) {
    case kMinimizeLinkId:
      OnMinimizeLink();
      return true;
    case kCloseLinkId:
      OnCloseLink();
      return true;
    default:
      return CStandardDialog::OnCommand(wParam, lParam);
  }
}

void CLauncherStandardDlg::OnDocumentComplete(ChildEvent&) {
  if (++m_documentCount != 1) return;
  // Start-up's passing buffers (package entries, the decoded picture's
  // pieces) are freed by now: hand the heap's free pages back (about 2 MB).
  // glibc keeps them until asked; the Windows heap gives them back itself.
#ifdef __GLIBC__
  malloc_trim(0);
#endif
  MC_TRACE("launcher first document complete");
  m_bPageShown = true;
  // The layer's fill stays beneath them (OnPaint): nothing of it to repaint.
  for (const auto& area : m_htmlAreas) area->ShowWindow(SW_SHOW);
}

void CLauncherStandardDlg::OnGameAddressFollowed(const std::string& url) {
  if (!m_gameUrl.empty()) return;  // already closing
  const gamestart::Decision start = gamestart::Decide(url, m_config.GetGameHeader());
  if (!start.starts) return;
  if (start.gameUrl.empty()) {
    // The player can try again: the launcher stays.
    std::fprintf(stderr, "launcher: %s\n", start.refusal.c_str());
    return;
  }
  // The area's browser stops the navigation where its engine asks before
  // loading; where the engine tells only once loading, the load goes on
  // until the launcher closes.
  m_gameUrl = start.gameUrl;
  // A hand-over would end the game: this run installs nothing more. The
  // worker stops its download and removes it; the next start checks again.
  if (m_updateCheck) m_updateCheck->Cancel();
  OnOK();
}

void CLauncherStandardDlg::OnMinimizeLink() {
  ShowWindow(SW_MINIMIZE);
  if (Window* owner = GetLayerOwner()) owner->ShowWindow(SW_MINIMIZE);
}

void CLauncherStandardDlg::OnCloseLink() {
  const std::string caption = shortcut::BaseName(shortcut::ExecutablePath());
  const GlobalConfig& g = m_config.GetGlobal();
  if (fw::MessageBox(GetSafeHwnd(), g.closeMsg, caption, 0x3101) == IDOK) OnOK();
}

bool CLauncherStandardDlg::PreTranslateMessage(MSG* msg) {
  // Enter and Escape never press a default button or close the launcher.
  if (IsKeyDown(msg, VK_RETURN) || IsKeyDown(msg, VK_ESCAPE)) return false;
  // F5 in a page area loads it again, as in a browser (the engine has no such key).
  if (IsKeyDown(msg, kRefreshKey)) {
    if (CWebBrowser* page = PageOf(msg)) {
      page->Refresh();
      return true;
    }
  }
  return CStandardDialog::PreTranslateMessage(msg);
}

// ---- picture window -------------------------------------------------------------

CLauncherTranslucentDlg::CLauncherTranslucentDlg(std::unique_ptr<Picture> background, LauncherConfig& config,
                                                 Window* parent, UpdateTask* updateCheck)
    : CTranslucentDialog(kTemplateId, std::move(background), parent), m_config(config), m_updateCheck(updateCheck) {
  RegisterTemplates();
}

CLauncherTranslucentDlg::~CLauncherTranslucentDlg() = default;

std::unique_ptr<CStandardDialog> CLauncherTranslucentDlg::CreateControlLayer() {
  const Picture* background = Background();
  const Size picture{background ? background->GetWidth() : 0, background ? background->GetHeight() : 0};
  auto layer = std::make_unique<CLauncherStandardDlg>(m_config, this, picture, m_updateCheck);
  layer->SetLayerOwner(this);
  return layer;
}

std::string CLauncherTranslucentDlg::RunModal() {
  MC_TRACE("launcher window run");
  DoModal();
  return GetGameUrl();
}

std::string CLauncherTranslucentDlg::GetGameUrl() const {
  // The layer lives as long as this window object.
  const auto* layer = dynamic_cast<const CLauncherStandardDlg*>(GetControlLayer());
  return layer ? layer->GetGameUrl() : std::string();
}

bool CLauncherTranslucentDlg::PreTranslateMessage(MSG* msg) {
  if (msg->message == WM_KEYDOWN && !PageOf(msg)) {
    if (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE) return false;
    if (msg->wParam >= VK_F1 && msg->wParam <= VK_F12) return true;
    if (GetKeyState(VK_CONTROL) < 0 || GetKeyState(VK_SHIFT) < 0) return true;
  }
  return CTranslucentDialog::PreTranslateMessage(msg);
}
