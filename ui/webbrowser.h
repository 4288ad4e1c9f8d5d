#pragma once
// The embedded browser: a web engine's view as a child window of the
// framework. This header names no engine: the rules every engine shares are
// in ui/webbrowser.cpp, the engine itself in a backend folder (ui/webkit/ on
// Linux), which maps its native events onto the OnEngine* calls below.
//
// Owners receive its events through their event-sink table
// (fw::Window::SetEventSink with this window's control ID):
//   kBeforeNavigate2: ev.url and ev.targetFrame (the frame name a link or
//     form targets; empty otherwise, also for a frame's own navigations: not
//     every engine tells top and frame apart); set ev.cancel to stop it.
//   kNavigateComplete2: ev.url of the new top document (committed).
//   kDocumentComplete: ev.url of the top document, loaded.
// Navigations the top document makes itself are told apart from a frame's
// by WatchNavigations only.
// Page script reaches the host object as window.external.<name>(...);
// the host calls page functions with CallPageFunction.
//
// UI thread only.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/window.h"
#include "ui/errorpage.h"
#include "ui/navigationwatch.h"
#include "ui/scriptvalue.h"
#include "ui/site.h"
#include "ui/webdata.h"

// Browser event numbers, as owners' event-sink tables know them.
enum BrowserEvent : int {
  kBeforeNavigate2 = 250,
  kNavigateComplete2 = 252,
  kDocumentComplete = 259,
};

// What the host decides for every page and frame of a browser.
struct BrowserOptions {
  bool contextMenu = true;  // false: a right click shows no menu (the page still sees it)
  bool scrollBars = true;   // false: no document scroll bars, no user scrolling
  // A silent browser shows no alert, confirm, prompt or leave-page dialog
  // (confirm answers Cancel, prompt answers null, leaving is allowed) and no
  // authentication dialog (the request goes on without credentials).
  bool silent = false;
  // false: the page is composited in software. Small page areas lose little
  // and save the GPU process memory of an accelerated view; games keep it.
  bool hardwareAcceleration = true;
};

// A host function: the script arguments in script order, typed; its value
// goes back to script.
using HostFunction = std::function<ScriptValue(const std::vector<ScriptValue>& args)>;
// window.external: names (case-sensitive) to functions. Other names read as
// undefined in script, so they cannot be called.
using HostObject = std::map<std::string, HostFunction, std::less<>>;

class CWebBrowser : public fw::Window {
 public:
  CWebBrowser();
  ~CWebBrowser() override;
  CWebBrowser(const CWebBrowser&) = delete;
  CWebBrowser& operator=(const CWebBrowser&) = delete;

  // `style` decides visibility (WS_VISIBLE); `rect` is in the parent's
  // client coordinates. Every browser of the process shares one web process
  // (the first live browser's, through the engine's related-view).
  bool Create(fw::DWORD style, const fw::Rect& rect, fw::Window* parent, int id);

  void Navigate(const char* url);
  // With request headers ("Name: value" lines) and a target: a target other
  // than "", "_self" or "_top" is refused, because the engine cannot load
  // into a named frame from outside.
  void Navigate(const char* url, std::string_view targetFrame, std::string_view headers);
  std::string GetLocationURL() const;
  // Loads the top document again; on the error page, the address it stands in for.
  void Refresh();

  // Apply from now on, to the page shown and every later one.
  void SetOptions(const BrowserOptions& options);
  const BrowserOptions& GetOptions() const { return m_options; }
  // window.external for the documents of `scopeUrl`'s site (the address
  // the owner opens next) and of the sites its
  // opening load is redirected to, while the top document is of those sites
  // too. Every other document, top or frame, finds no member. An empty
  // object offers none to any document.
  void SetHostObject(HostObject host, std::string_view scopeUrl);
  const HostObject& GetHostObject() const { return m_host; }

  // After Create. From now on a top document that cannot be loaded, other
  // than the quiet cases (unknown protocol, cancelled, interrupted by policy,
  // cannot show the address), and an end of the web process show the
  // client's own page with `texts` instead of the engine's, and come back by
  // themselves (WebKit: ui/webkit/loadrecovery.h). Without it a failed load
  // shows the engine's page and a dead web process leaves the view as it was.
  void SetErrorPage(const ErrorPage& texts);
  // The document shown, or on its way, is that page.
  bool ShowsErrorPage() const;
  // Calls `followed` with the address (UTF-8) of a navigation to an address
  // containing `marker` (UTF-8; "" is in every address) when the top
  // document makes it itself (a link, script, a load the host started, a
  // server redirect of its load) or a frame of the top document's site
  // follows a link there (its host script says so first). Navigations of
  // frames of other sites, and other navigations of frames, never call it.
  // kBeforeNavigate2 still comes first for each. Set before the page loads;
  // an empty function stops watching.
  using NavigationFollowed = std::function<void(const std::string& url)>;
  void WatchNavigations(std::string marker, NavigationFollowed followed);

  // Calls the global function `name` (UTF-8; let and const functions too)
  // of the top document with `args` and waits (at most 10 s) for its value.
  // Nothing when the browser is gone, the page has no such function, the
  // function throws or the page does not answer. While page script waits
  // in a host function no page can run script: the call is then queued
  // behind it and answers undefined at once.
  std::optional<ScriptValue> CallPageFunction(std::string_view name, const std::vector<ScriptValue>& args);

  // Stays valid-or-expired when the browser goes before its users.
  std::weak_ptr<CWebBrowser> GetWeakPtr() const { return m_self; }

  // Where the engine keeps web data (cookies persist in a store there) for
  // every browser of the process, and its cache; both folders are made
  // (mode 0700) when missing. Before the first browser is created only;
  // without it the engine's defaults are used. False, with the reason on
  // stderr, when too late or a folder cannot be made. `unsaved` (when given)
  // receives why logins and page storage cannot be saved, if they cannot.
  static bool SetDataFolders(const std::string& dataDir, const std::string& cacheDir,
                             std::optional<webdata::StorageProblem>* unsaved = nullptr);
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

  // Page script is blocked in a host function. Pages may share an engine
  // process, so no page script is sure to run until the call returns.
  static bool IsWaitingForHost() { return s_hostCallDepth > 0; }

  // For the engine backend and its own tests only: the engine's state,
  // defined by the backend's header (ui/webkit/webkitbrowser.h). Null before
  // Create.
  struct Engine;
  Engine* GetEngine() const { return m_engine.get(); }

  // For the engine's host bridge. Runs a host function for page script; nothing for unknown names.
  // `pageWaits`: the page's script is blocked until it returns.
  std::optional<ScriptValue> CallHost(std::string_view name, const std::vector<ScriptValue>& args, bool pageWaits);
  // Whether a document of `origin` may reach the host object now.
  bool MayCallHost(std::string_view origin) const;
  bool WatchesNavigations() const { return m_watch.has_value(); }
  // A frame of the top document's site follows a link to `url`.
  void OnFrameFollows(std::string_view url);

 private:
  // Whether the engine says which document a navigation is for.
  enum class FrameKind {
    kUnknown,  // it does not (WebKitGTK): the watch waits for the top document's own load
    kTop,      // the top document's own navigation
    kFrame,    // a frame's own navigation
  };

  // An engine calls these when its native events arrive, and does nothing of
  // the shared rules itself. Each may end in an owner's sink, which may
  // destroy the browser: check GetWeakPtr() before touching it again.
  //
  // Before any navigation of the top document or a frame starts, redirects
  // included; `targetFrame` is the frame name a link or form targets. Fires
  // kBeforeNavigate2. True: cancel it (also when the browser went
  // meanwhile); otherwise the host object's scope and the watch take it.
  // An engine that tells top from frame asks before the load, so a watched
  // address it hands to the owner is cancelled too: the owner takes it over
  // (a game start address would otherwise load in the area, or go to
  // whatever the system runs for its scheme). Without that (kUnknown) the
  // watch only learns of it once loading, and the load goes on.
  bool OnEngineBeforeNavigate(const std::string& url, const std::string& targetFrame, FrameKind frame);
  // The top document's loads, in order: started (no address yet), server
  // redirects, committed (fires kNavigateComplete2) and finished (fires
  // kDocumentComplete with the committed address; not after a failure), or
  // failed at `url` instead. Moved: a navigation within the page (a new
  // fragment). An empty `url` is an address the engine does not name.
  void OnEngineTopLoadStarted();
  void OnEngineTopRedirected(std::string_view url);
  void OnEngineTopCommitted(std::string_view url);
  void OnEngineTopFinished();
  void OnEngineTopFailed(std::string_view url);
  void OnEngineTopMoved(std::string_view url);

  // Defined by the backend: the engine follows what the shared setters changed.
  void ApplyOptions();      // m_options
  void ApplyLinkReports();  // m_watch's marker, or none

  void FireDocumentEvent(BrowserEvent id, const std::string& url);
  // The top document's own load is at `url`.
  void OnTopDocumentAt(std::string_view url);
  void FireFollowed(const std::string& url);

  std::unique_ptr<Engine> m_engine;  // from Create on
  std::shared_ptr<CWebBrowser> m_self;  // owns nothing; expires with this object
  BrowserOptions m_options;
  HostObject m_host;
  site::HostScope m_scope;
  std::optional<NavigationWatch> m_watch;
  NavigationFollowed m_followed;
  std::string m_committedUrl;  // of the document the engine committed last
  static inline int s_hostCallDepth = 0;
};
