#pragma once
// What a browser does when its top document cannot be loaded or its web
// process ends: the client's own error page under the address it stands in
// for, retried by itself. One per browser that has error-page texts; the
// browser forwards its load events here.
//
// - A failed top-document load (the browser's quiet cases excluded) shows
//   the page with the load-failed text and retries 2 s, 4 s, 8 s ... (at
//   most 60 s) after the page is up, until a load succeeds; any other load
//   that starts meanwhile (the page's own button, F5, a navigation of the
//   owner) stops the pending retry.
// - A web process that ends (crash, memory limit, terminated) shows the page
//   with the process-gone text and reloads once 2 s after it is up; when it
//   ends again within 30 s of that reload, the page stays, with its button.
//
// UI thread only.
#include <glib.h>

#include <string>

#include "platform/scheduledcall.h"
#include "ui/errorpage.h"

typedef struct _WebKitWebView WebKitWebView;

class LoadRecovery {
 public:
  // Listens for the end of `view`'s web process until destroyed.
  LoadRecovery(WebKitWebView* view, const ErrorPage& texts);
  ~LoadRecovery();  // no timer and no signal handler outlives it
  LoadRecovery(const LoadRecovery&) = delete;
  LoadRecovery& operator=(const LoadRecovery&) = delete;

  void SetTexts(const ErrorPage& texts);

  // From the browser's load events, top document only.
  void LoadStarted();
  void LoadFinished(bool failed);
  // A load that is not one of the quiet cases failed: shows the error page
  // and schedules the next retry. True: handled, the engine shows nothing.
  bool LoadFailed(const char* uri, const GError* error);

  // The document shown (or on its way) is the error page.
  bool ShowsErrorPage() const { return m_errorRequested || m_errorLoading || m_errorShown; }

  // How soon after an automatic reload a second end of the web process
  // leaves the error page standing.
  static constexpr gint64 kProcessGoneAgainUs = 30 * G_USEC_PER_SEC;

 private:
  void Show(const std::string& why, const char* uri);
  // Starts the retry planned for the error page, once that page is up.
  void StartPendingRetry();
  // No retry planned or waiting any more.
  void ForgetRetry();
  void Retry();
  static void ProcessGone(WebKitWebView* view, int reason, gpointer self);

  WebKitWebView* m_view;
  ErrorPage m_texts;  // UTF-8
  fw::ScheduledCall m_retry;
  int m_pendingRetryMs = 0;      // the retry to start when the error page is up
  int m_attempt = 0;             // failed loads since the last one that succeeded
  bool m_errorRequested = false;  // the error page is asked for, its load not started yet
  bool m_errorLoading = false;    // the load in progress is the error page's
  bool m_errorShown = false;      // the document shown is the error page
  std::string m_errorUri;         // the address the error page stands in for
  bool m_reloadAfterProcessGone = false;  // the planned retry is the one reload after a process end
  gint64 m_processReloadUs = 0;   // when the last such reload ran (monotonic)
};
