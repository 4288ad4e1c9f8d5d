// CWebBrowser's engine half on Windows: the system's web browser control
// hosted in the browser's window, its events mapped onto the OnEngine*
// calls, window.external bound to the shared host rules.
#include "ui/mshtml/mshtmlbrowser.h"

#include <cstdio>

#include "ui/mshtml/systemstate.h"

CWebBrowser::CWebBrowser() : m_self(this, [](CWebBrowser*) {}) {}

CWebBrowser::~CWebBrowser() {
  m_self.reset();  // users holding a weak pointer see it expire from here on
  m_engine.reset();  // the control leaves the window before the window goes
  DestroyWindow();
}

// The system owns the control's cookies, cache and storage, per user.
bool CWebBrowser::SetDataFolders(const std::string&, const std::string&, std::optional<webdata::StorageProblem>*) {
  return true;
}

bool CWebBrowser::ClearCaches() {
  std::string why;
  if (mshtml::ClearUrlCache(&why)) return true;
  std::fprintf(stderr, "browser: %s\n", why.c_str());
  return false;
}

// The control paints its own documents, white until the first one is up.
void CWebBrowser::SetBackgroundColor(fw::COLORREF) {}
void CWebBrowser::ResetBackgroundColor() {}

bool CWebBrowser::Create(fw::DWORD style, const fw::Rect& rect, fw::Window* parent, int id) {
  if (m_engine || !parent) return false;
  if (!CreateEx(0, "", style, rect, parent, id)) return false;
  auto engine = std::make_unique<Engine>();
  mshtml::ControlEvents events;
  events.beforeNavigate = [this](const std::string& url, const std::string& targetFrame, bool top) {
    // The owner may destroy the browser in its handler: then it cancels.
    if (OnEngineBeforeNavigate(url, targetFrame, top ? FrameKind::kTop : FrameKind::kFrame)) return true;
    if (top) OnEngineTopLoadStarted();
    return false;
  };
  events.committed = [this](const std::string& url) { OnEngineTopCommitted(url); };
  events.finished = [this](const std::string&) { OnEngineTopFinished(); };
  events.failed = [this](const std::string& url) { OnEngineTopFailed(url); };
  std::string why;
  engine->control = mshtml::BrowserControl::Create(GetSafeHwnd(), std::move(events), &why);
  if (!engine->control) {
    std::fprintf(stderr, "browser: %s\n", why.c_str());
    fw::Window::DestroyWindow();
    return false;
  }
  engine->host = std::make_shared<mshtml::HostLink>();
  engine->host->mayCall = [this](std::string_view origin) { return MayCallHost(origin); };
  engine->host->has = [this](std::string_view name) { return m_host.find(name) != m_host.end(); };
  engine->host->call = [this](std::string_view name, const std::vector<ScriptValue>& args) {
    return CallHost(name, args, true);
  };
  engine->control->SetHost(engine->host);
  m_engine = std::move(engine);
  ApplyOptions();
  return true;
}

void CWebBrowser::Navigate(const char* url) { Navigate(url, "", ""); }

void CWebBrowser::Navigate(const char* url, std::string_view targetFrame, std::string_view headers) {
  if (!m_engine || !url) return;
  std::string why;
  if (!m_engine->control->Navigate(url, targetFrame, headers, &why))
    std::fprintf(stderr, "browser: %s: %s\n", url, why.c_str());
}

void CWebBrowser::Refresh() {
  if (m_engine) m_engine->control->Refresh();
}

// The control shows its own error page; the client's is WebKit's only.
void CWebBrowser::SetErrorPage(const ErrorPage&) {}

bool CWebBrowser::ShowsErrorPage() const { return false; }

std::string CWebBrowser::GetLocationURL() const { return m_engine ? m_engine->control->LocationURL() : ""; }

void CWebBrowser::ApplyOptions() {
  if (m_engine) m_engine->control->SetOptions({m_options.contextMenu, m_options.scrollBars, m_options.silent});
}

// The control names the browser of every navigation, so frames' own
// navigations are told apart without a report from the page.
void CWebBrowser::ApplyLinkReports() {}

std::optional<ScriptValue> CWebBrowser::CallPageFunction(std::string_view name, const std::vector<ScriptValue>& args) {
  if (!m_engine) return std::nullopt;
  return m_engine->control->CallPageFunction(name, args);
}
