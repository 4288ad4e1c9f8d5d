#pragma once
// The system's web browser control (CLSID_WebBrowser, IWebBrowser2) hosted
// as an OLE control in a window's client area: in-place active, its events
// turned into ControlEvents, its documents' host UI handled by the
// container (ui/mshtml/clientsite.h). UI thread only; the thread is made an
// OLE apartment at the first control.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/mshtml/shared.h"

#include <exdisp.h>
#include <ocidl.h>
#include <oleidl.h>

namespace mshtml {

class ClientSite;

// Not to be destroyed from inside one of its own events: the control is
// still raising it.
class BrowserControl {
 public:
  // Nothing, with why (the HRESULT included), when the system has no such
  // control or refuses to host it.
  static std::unique_ptr<BrowserControl> Create(HWND window, ControlEvents events, std::string* why);
  ~BrowserControl();
  BrowserControl(const BrowserControl&) = delete;
  BrowserControl& operator=(const BrowserControl&) = delete;

  // window.external from now on for documents whose address the control
  // reports later (an empty link: none). The host link decides per call.
  void SetHost(std::shared_ptr<const HostLink> host);
  // Context menu and dialogs at once; scroll bars for documents made after.
  void SetOptions(const UiOptions& options);
  // `headers`: "Name: value" lines. False, with why, when the control refuses.
  bool Navigate(std::string_view url, std::string_view targetFrame, std::string_view headers, std::string* why);
  void Refresh();
  std::string LocationURL() const;
  // To the window's client area (done on each WM_SIZE of the window).
  void Fit();
  // The top document's global function `name` called with `args`. Nothing
  // when there is no document, no such function, or it throws.
  std::optional<ScriptValue> CallPageFunction(std::string_view name, const std::vector<ScriptValue>& args);

 private:
  BrowserControl() = default;
  void Close();

  std::shared_ptr<Shared> m_shared;
  IOleObject* m_object = nullptr;     // one reference each
  IWebBrowser2* m_browser = nullptr;
  ClientSite* m_site = nullptr;
  IConnectionPoint* m_events = nullptr;
  DWORD m_cookie = 0;
  bool m_fitting = false;  // the window's size reaches Fit
};

}  // namespace mshtml
