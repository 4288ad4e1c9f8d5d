// The rules every engine shares: the host object and its scope, the watch
// for the browser's own navigations, and the three events. The engine
// backend (ui/webkit/ on Linux) defines the rest of CWebBrowser and calls
// the OnEngine* members from its native events.
#include "ui/webbrowser.h"

#include <utility>

using namespace fw;

void CWebBrowser::SetOptions(const BrowserOptions& options) {
  m_options = options;
  ApplyOptions();
}

void CWebBrowser::SetHostObject(HostObject host, std::string_view scopeUrl) {
  m_host = std::move(host);
  m_scope.Reset(scopeUrl);
}

std::optional<ScriptValue> CWebBrowser::CallHost(std::string_view name, const std::vector<ScriptValue>& args,
                                                 bool pageWaits) {
  auto it = m_host.find(name);
  if (it == m_host.end() || !it->second) return std::nullopt;
  // A copy: the function may replace the host object while it runs.
  const HostFunction function = it->second;
  if (pageWaits) ++s_hostCallDepth;
  ScriptValue result = function(args);
  if (pageWaits) --s_hostCallDepth;
  return result;
}

bool CWebBrowser::MayCallHost(std::string_view origin) const {
  // The top document counts too: a page of another site the game page led
  // to gets nothing, and neither do the frames it shows.
  return !m_host.empty() && m_scope.Contains(origin) && m_scope.Contains(GetLocationURL());
}

void CWebBrowser::WatchNavigations(std::string marker, NavigationFollowed followed) {
  if (followed)
    m_watch.emplace(std::move(marker));
  else
    m_watch.reset();
  m_followed = std::move(followed);
  ApplyLinkReports();
}

void CWebBrowser::OnFrameFollows(std::string_view url) {
  if (m_watch) m_watch->OnFrameFollows(url);
}

bool CWebBrowser::OnEngineBeforeNavigate(const std::string& url, const std::string& targetFrame, FrameKind frame) {
  const std::weak_ptr<CWebBrowser> alive = m_self;
  ChildEvent ev;
  ev.eventId = kBeforeNavigate2;
  ev.url = url;
  ev.targetFrame = targetFrame;
  FireChildEvent(ev);
  if (ev.cancel || alive.expired()) return true;  // a browser gone meanwhile loads nothing
  if (frame != FrameKind::kFrame) m_scope.OnNavigation(url);
  if (!m_watch) return false;
  bool follows = false;
  switch (frame) {
    case FrameKind::kUnknown:
      // Top document or frame: a watched address counts here only when a
      // frame of the top's site announced it, else when the top's load names it.
      follows = m_watch->OnNavigation(url);
      break;
    case FrameKind::kTop:
      follows = m_watch->OnTopNavigation(url);
      break;
    case FrameKind::kFrame:
      follows = m_watch->OnFrameNavigation(url);
      break;
  }
  if (!follows) return false;
  FireFollowed(url);
  return frame != FrameKind::kUnknown;
}

void CWebBrowser::OnEngineTopLoadStarted() { m_scope.OnTopLoadStarted(); }

void CWebBrowser::OnEngineTopRedirected(std::string_view url) {
  m_scope.OnTopRedirected(url);
  OnTopDocumentAt(url);
}

void CWebBrowser::OnEngineTopCommitted(std::string_view url) {
  m_scope.OnTopLoadEnded(url);
  if (m_watch) m_watch->OnTopCommitted();
  // The engine's address may move to the next request as soon as the host
  // asks for one; the document that completes is the one committed here.
  m_committedUrl = url;
  const std::string committed = m_committedUrl;
  const std::weak_ptr<CWebBrowser> alive = m_self;
  FireDocumentEvent(kNavigateComplete2, committed);
  if (!alive.expired()) OnTopDocumentAt(committed);
}

void CWebBrowser::OnEngineTopFinished() { FireDocumentEvent(kDocumentComplete, m_committedUrl); }

void CWebBrowser::OnEngineTopFailed(std::string_view url) {
  m_scope.OnTopLoadEnded(url);
  // Frames' failures never come here, so a game start address the engine
  // cannot load is the top document's own attempt.
  OnTopDocumentAt(url);
}

void CWebBrowser::OnEngineTopMoved(std::string_view url) { OnTopDocumentAt(url); }

void CWebBrowser::OnTopDocumentAt(std::string_view url) {
  if (!url.empty() && m_watch && m_watch->OnTopDocumentAt(url)) FireFollowed(std::string(url));
}

void CWebBrowser::FireFollowed(const std::string& url) {
  // A copy: the owner may stop watching, or end, from inside.
  const NavigationFollowed followed = m_followed;
  if (followed) followed(url);
}

void CWebBrowser::FireDocumentEvent(BrowserEvent id, const std::string& url) {
  ChildEvent ev;
  ev.eventId = id;
  ev.url = url;
  FireChildEvent(ev);
}
