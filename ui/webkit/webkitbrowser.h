#pragma once
// CWebBrowser's engine on Linux: a WebKitWebView. For the WebKit backend's
// own sources and for tests that look at the view itself; the rest of the
// client knows only ui/webbrowser.h.
//
// UI thread only.
#include <memory>

#include "platform/window.h"
#include "ui/webbrowser.h"

typedef struct _WebKitWebView WebKitWebView;
class LoadRecovery;

struct CWebBrowser::Engine {
  explicit Engine(WebKitWebView* view);
  ~Engine();  // after the browser has disconnected its signal handlers
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  WebKitWebView* const view;  // one reference held
  bool paintBackground = false;  // the colour goes under the engine's drawing too
  fw::COLORREF background = 0;
  bool lastLoadFailed = false;
  std::unique_ptr<LoadRecovery> recovery;  // with error-page texts only
  bool noScrollInstalled = false;
  int defaultAcceleration = -1;  // the engine's policy before SetOptions changed it

  // The view's signal handlers (ui/webkit/webkitbrowser.cpp): they map the
  // engine's events onto the browser's OnEngine* calls.
  struct Signals;
};

namespace webkit {

// The view of a created browser; null before Create.
inline WebKitWebView* ViewOf(const CWebBrowser& browser) {
  const CWebBrowser::Engine* engine = browser.GetEngine();
  return engine ? engine->view : nullptr;
}

// The browser that shows `view`, or null.
CWebBrowser* BrowserOf(WebKitWebView* view);

}  // namespace webkit
