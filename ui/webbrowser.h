#pragma once
// The embedded browser: a WebKitWebView as a child window of the framework,
// with the interfaces its host and owners talk to. Events reach advised sinks
// (connection point below) and the owner's event-sink table by control ID.
//
// UI thread only.
#include <string>
#include <string_view>
#include <vector>

#include "platform/dispatch.h"
#include "platform/window.h"

typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitWebContext WebKitWebContext;

// Browser events, numbered as owners expect them.
constexpr fw::DISPID DISPID_BEFORENAVIGATE2 = 250;   // pDisp, URL, Flags, TargetFrameName, PostData, Headers, Cancel
constexpr fw::DISPID DISPID_NAVIGATECOMPLETE2 = 252;  // pDisp, URL
constexpr fw::DISPID DISPID_DOCUMENTCOMPLETE = 259;   // pDisp, URL

// Host options a UI handler reports in GetHostInfo.
constexpr fw::DWORD DOCHOSTUIFLAG_NO3DBORDER = 0x4;
constexpr fw::DWORD DOCHOSTUIFLAG_SCROLL_NO = 0x8;
constexpr fw::DWORD CONTEXT_MENU_DEFAULT = 0;

struct DOCHOSTUIINFO {
  fw::ULONG cbSize = sizeof(DOCHOSTUIINFO);
  fw::DWORD dwFlags = 0;
  fw::DWORD dwDoubleClick = 0;
};

inline constexpr fw::IID IID_IDocHostUIHandler{0x6d3c0b10, 0x4a1e, 0x4c2b, {0x9e, 0x11, 0x20, 0x31, 0x42, 0x53, 0x64, 0x01}};
inline constexpr fw::IID IID_ICustomDoc{0x6d3c0b10, 0x4a1e, 0x4c2b, {0x9e, 0x11, 0x20, 0x31, 0x42, 0x53, 0x64, 0x02}};
inline constexpr fw::IID IID_IHTMLDocument2{0x6d3c0b10, 0x4a1e, 0x4c2b, {0x9e, 0x11, 0x20, 0x31, 0x42, 0x53, 0x64, 0x03}};
inline constexpr fw::IID IID_IWebBrowser2{0x6d3c0b10, 0x4a1e, 0x4c2b, {0x9e, 0x11, 0x20, 0x31, 0x42, 0x53, 0x64, 0x04}};
inline constexpr fw::IID IID_IConnectionPointContainer{0x6d3c0b10, 0x4a1e, 0x4c2b, {0x9e, 0x11, 0x20, 0x31, 0x42, 0x53, 0x64, 0x05}};
inline constexpr fw::IID IID_IConnectionPoint{0x6d3c0b10, 0x4a1e, 0x4c2b, {0x9e, 0x11, 0x20, 0x31, 0x42, 0x53, 0x64, 0x06}};
inline constexpr fw::IID DIID_DWebBrowserEvents2{0x6d3c0b10, 0x4a1e, 0x4c2b, {0x9e, 0x11, 0x20, 0x31, 0x42, 0x53, 0x64, 0x07}};

// What the host decides for the pages of a browser. The engine asks it on
// every right click (ShowContextMenu: S_OK = no menu), whenever a document
// is hooked (GetHostInfo) and whenever page script looks up a member of
// window.external (GetExternal: S_OK with an object, or a failure = none).
class IDocHostUIHandler : public fw::IUnknown {
 public:
  virtual fw::HRESULT ShowContextMenu(fw::DWORD id, const fw::Point* pt, fw::IUnknown* cmdTarget,
                                      fw::IDispatch* object) = 0;
  virtual fw::HRESULT GetHostInfo(DOCHOSTUIINFO* info) = 0;
  virtual fw::HRESULT GetExternal(fw::IDispatch** external) = 0;

 protected:
  ~IDocHostUIHandler() = default;
};

// Installs a UI handler on a browser's documents.
class ICustomDoc : public fw::IUnknown {
 public:
  virtual fw::HRESULT SetUIHandler(IDocHostUIHandler* handler) = 0;

 protected:
  ~ICustomDoc() = default;
};

// The current document of a browser. It stays bound to its browser, not to
// one page load: after a later navigation it speaks for the new page.
class IHTMLDocument2 : public fw::IDispatch {
 public:
  // The page's script object: GetIDsOfNames finds global functions of the
  // top document, Invoke calls them.
  virtual fw::HRESULT get_Script(fw::IDispatch** script) = 0;

 protected:
  ~IHTMLDocument2() = default;
};

// The browser object handed to the host and, as pDisp, to event handlers.
class IWebBrowser2 : public fw::IDispatch {
 public:
  virtual fw::HRESULT get_Document(fw::IDispatch** document) = 0;
  virtual fw::HRESULT get_LocationURL(std::string* url) = 0;

 protected:
  ~IWebBrowser2() = default;
};

class IConnectionPoint : public fw::IUnknown {
 public:
  virtual fw::HRESULT Advise(fw::IUnknown* sink, fw::DWORD* cookie) = 0;
  virtual fw::HRESULT Unadvise(fw::DWORD cookie) = 0;

 protected:
  ~IConnectionPoint() = default;
};

class IConnectionPointContainer : public fw::IUnknown {
 public:
  virtual fw::HRESULT FindConnectionPoint(fw::REFIID riid, IConnectionPoint** point) = 0;

 protected:
  ~IConnectionPointContainer() = default;
};

class WebBrowserObject;

// A browser as a child window. Owners receive, through their event-sink
// table (fw::Window::SetEventSink with this window's control ID):
//   BeforeNavigate2 (250): ev.url, ev.cancel (set it to stop the navigation);
//     ev.data is the event's DISPPARAMS* (pDisp, URL, Flags, TargetFrameName,
//     PostData, Headers, Cancel as VT_BOOL | VT_BYREF; last argument first).
//   DocumentComplete (259): ev.url; ev.data is its DISPPARAMS* (pDisp, URL).
class CWebBrowser : public fw::Window {
 public:
  CWebBrowser();
  ~CWebBrowser() override;

  // The class name and the creation context are ignored. `style` decides
  // visibility (WS_VISIBLE); `rect` is in the parent's client coordinates.
  virtual bool Create(const char* className, const char* windowName, fw::DWORD style, const fw::Rect& rect,
                      fw::Window* parent, fw::UINT id, void* context = nullptr);

  // `url` is text of the program (GBK, as configured); the engine gets it as
  // UTF-8. Event URLs (ChildEvent::url, VT_BSTR values) are UTF-8.
  void Navigate(const char* url);
  // Flags and PostData are ignored; a TargetFrameName other than "_self",
  // "_top" or empty is refused (the engine cannot load into a named frame
  // from outside); Headers (VT_BSTR, "Name: value" lines) are sent.
  void Navigate(const char* url, fw::VARIANT* flags, fw::VARIANT* targetFrameName, fw::VARIANT* postData,
                fw::VARIANT* headers);
  // The current document (a new reference; the caller releases it), or null.
  fw::IDispatch* GetDocument();
  // A silent browser shows no alert, confirm, prompt or leave-page dialog
  // (confirm answers Cancel, prompt answers null, leaving is allowed) and no
  // authentication dialog (the request goes on without credentials). The
  // engine shows no script error dialogs in any case.
  void SetSilent(bool silent) { m_silent = silent; }
  bool GetSilent() const { return m_silent; }
  std::string GetLocationURL() const;

  // The browser object (no new reference), null before Create.
  fw::IUnknown* GetControlUnknown() const;
  WebKitWebView* GetWebView() const { return m_view; }

  // The web context every browser of the process shares (one network and
  // storage set-up; the cache clean-up works on its data manager).
  static WebKitWebContext* GetWebContext();
  // Where that context keeps web data (cookies persist in a store there) and
  // its cache; both folders are made (mode 0700) when missing. Before the
  // first browser is created only; without it the engine's default context
  // is used. False, with the reason on stderr, when too late or a folder
  // cannot be made.
  static bool SetDataFolders(const std::string& dataDir, const std::string& cacheDir);
  // Clears the engine's disk and memory caches and waits (at most 5 s) until
  // it is done. Cookies, local storage and IndexedDB stay. False, with the
  // reason on stderr, when the engine fails or does not answer in time.
  static bool ClearCaches();

  // The colour the view shows where its page draws no background, and
  // wherever the engine has drawn nothing yet (it draws nothing while the
  // first page in a new engine process is on its way).
  void SetBackgroundColor(fw::COLORREF color);
  // Back to the engine's default: opaque white, nothing of our own drawn.
  void ResetBackgroundColor();

  // Engine side: the document object and the host bridge use these.
  struct Engine;
  // The UI handler the current document was hooked with (no new reference).
  IDocHostUIHandler* GetUIHandler() const { return m_uiHandler; }
  void SetUIHandler(IDocHostUIHandler* handler);
  // Page script is blocked in a call to the host. Pages may share an engine
  // process, so no page script is sure to run until the call returns.
  static bool IsWaitingForHost() { return s_hostCallDepth > 0; }
  static void EnterHostCall() { ++s_hostCallDepth; }
  static void LeaveHostCall() { --s_hostCallDepth; }

 private:
  friend class WebBrowserObject;
  void ApplyHostInfo();
  void OnDocumentCommitted(const char* uri);
  bool FireBeforeNavigate2(const std::string& url, const std::string& frame);  // true = cancel
  void FireDocumentEvent(fw::DISPID id, const char* uri);

  WebKitWebView* m_view = nullptr;
  WebBrowserObject* m_object = nullptr;      // one reference held
  IDocHostUIHandler* m_uiHandler = nullptr;  // one reference held
  bool m_silent = false;
  bool m_paintBackground = false;  // the colour goes under the engine's drawing too
  fw::COLORREF m_background = 0;
  bool m_lastLoadFailed = false;
  static inline int s_hostCallDepth = 0;
  bool m_hostScriptInstalled = false;
  bool m_noScrollInstalled = false;
  std::vector<unsigned long> m_signalIds;
};
