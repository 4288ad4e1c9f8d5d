#pragma once
// What the COM objects of one hosted control share with the control's
// owner. The owner holds it; the objects the control keeps (client site,
// event sink, documents' handlers) hold it weakly, so they outlive the
// owner harmlessly: once it went they answer as a bare container would.
#include <functional>
#include <memory>
#include <string>

#include "ui/mshtml/hostdispatch.h"

#include "platform/win32/winapi.h"

namespace mshtml {

struct UiOptions {
  bool contextMenu = true;
  bool scrollBars = true;
  bool silent = false;
};

// The control's events, each for the top document unless it says so.
struct ControlEvents {
  // A navigation of the top document (`top`) or of a frame; true cancels it.
  std::function<bool(const std::string& url, const std::string& targetFrame, bool top)> beforeNavigate;
  std::function<void(const std::string& url)> committed;  // NavigateComplete2
  std::function<void(const std::string& url)> finished;   // DocumentComplete
  std::function<void(const std::string& url)> failed;     // NavigateError
};

struct Shared {
  HWND window = nullptr;          // the control lives in its client area
  IUnknown* control = nullptr;    // the top browser's identity; not referenced
  UiOptions options;
  ControlEvents events;
  std::shared_ptr<const HostLink> host;  // window.external; empty: none
};

}  // namespace mshtml
