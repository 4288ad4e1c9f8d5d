#pragma once
// CWebBrowser's engine on Windows: the system's web browser control
// (ui/mshtml/browsercontrol.h) in the browser's own window. For the backend's
// sources and its tests; the rest of the client knows only ui/webbrowser.h.
//
// UI thread only.
#include <memory>

#include "ui/webbrowser.h"

// windows.h after every framework header (platform/win32/winapi.h).
#include "ui/mshtml/browsercontrol.h"

struct CWebBrowser::Engine {
  std::unique_ptr<mshtml::BrowserControl> control;
  // window.external's way to the browser; the objects handed to pages hold
  // it weakly, so it goes with the browser.
  std::shared_ptr<mshtml::HostLink> host;
};
