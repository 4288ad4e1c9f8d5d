#include "ui/webkit/loadrecovery.h"

#include <webkit2/webkit2.h>

#include <cstdio>


namespace {

const char* ReasonText(int reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED: return "it crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT: return "it exceeded its memory limit";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API: return "it was terminated";
    default: return "no reason given";
  }
}

}  // namespace

LoadRecovery::LoadRecovery(WebKitWebView* view, const ErrorPage& texts) : m_view(view) {
  SetTexts(texts);
  g_signal_connect(m_view, "web-process-terminated", G_CALLBACK(&LoadRecovery::ProcessGone), this);
}

LoadRecovery::~LoadRecovery() {
  ForgetRetry();
  g_signal_handlers_disconnect_by_data(m_view, this);
}

void LoadRecovery::SetTexts(const ErrorPage& texts) {
  m_texts = texts;
}

void LoadRecovery::LoadStarted() {
  // The engine has moved the view's address to the load that starts.
  const char* uri = webkit_web_view_get_uri(m_view);
  if (m_errorRequested && uri && m_errorUri == uri) {
    m_errorRequested = false;
    m_errorLoading = true;
    return;
  }
  // Another load: the owner's, the page's button, F5 or a retry. It
  // replaces the error page, and with it the retry planned for it.
  m_errorRequested = m_errorLoading = m_errorShown = false;
  ForgetRetry();
}

void LoadRecovery::LoadFinished(bool failed) {
  if (!m_errorLoading) {
    if (!failed) m_attempt = 0;
    return;
  }
  m_errorLoading = false;
  m_errorShown = !failed;
  StartPendingRetry();
}

bool LoadRecovery::LoadFailed(const char* uri, const GError* error) {
  // A load the error page on its way replaces: nothing more to show.
  if (m_errorRequested) return true;
  if (m_errorLoading) {
    // The error page's own load: no page of the engine over it, and the
    // address is retried all the same.
    m_errorLoading = false;
    StartPendingRetry();
    return true;
  }
  if (!uri || !*uri) return false;
  const int delay = errorpage::RetryDelayMs(m_attempt);
  if (m_attempt < 30) ++m_attempt;  // the delay is at its cap long before
  std::fprintf(stderr, "browser: %s could not be loaded (%s); the error page shows, retry in %d s\n",
               errorpage::ServerOf(uri).c_str(), error ? error->message : "no reason given", delay / 1000);
  Show(m_texts.loadFailed, uri);
  m_pendingRetryMs = delay;
  return true;
}

void LoadRecovery::Show(const std::string& why, const char* uri) {
  ForgetRetry();
  m_errorUri = uri;
  m_errorRequested = true;
  m_errorLoading = m_errorShown = false;
  const std::string html = errorpage::Html(m_texts.title, why, m_texts.retry, m_errorUri);
  // Shown under the address it stands in for: a reload, by the page's
  // button or by the client, loads that address again.
  webkit_web_view_load_alternate_html(m_view, html.c_str(), m_errorUri.c_str(), m_errorUri.c_str());
}

void LoadRecovery::StartPendingRetry() {
  // Counted from when the error page is up: a web process that starts
  // slowly after a crash must not take the retry's time.
  if (!m_pendingRetryMs) return;
  m_retry.After(unsigned(m_pendingRetryMs), [this] {
    Retry();
    return false;
  });
  m_pendingRetryMs = 0;
}

void LoadRecovery::ForgetRetry() {
  m_retry.Cancel();
  m_pendingRetryMs = 0;
  m_reloadAfterProcessGone = false;
}

void LoadRecovery::Retry() {
  if (m_reloadAfterProcessGone) m_processReloadUs = g_get_monotonic_time();
  m_reloadAfterProcessGone = false;
  webkit_web_view_reload(m_view);
}

void LoadRecovery::ProcessGone(WebKitWebView* view, int reason, gpointer data) {
  auto* self = static_cast<LoadRecovery*>(data);
  const char* shown = webkit_web_view_get_uri(view);
  // The address the view showed; the error page keeps the one it stands in for.
  const std::string uri = self->ShowsErrorPage() ? self->m_errorUri : (shown ? shown : "");
  if (uri.empty()) return;  // nothing was shown, nothing to bring back
  const bool again = self->m_processReloadUs != 0 &&
                     g_get_monotonic_time() - self->m_processReloadUs < kProcessGoneAgainUs;
  std::fprintf(stderr, "browser: the web process of %s ended (%s); the error page shows%s\n",
               errorpage::ServerOf(uri).c_str(), ReasonText(reason),
               again ? " and stays: it ended again soon after the last reload" : ", one reload follows");
  self->Show(self->m_texts.processGone, uri.c_str());
  if (again) return;
  self->m_pendingRetryMs = errorpage::kFirstRetryMs;
  self->m_reloadAfterProcessGone = true;
}
