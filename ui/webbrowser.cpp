#include "ui/webbrowser.h"

#include <webkit2/webkit2.h>

#include <cstring>
#include <vector>

#include "platform/shell.h"
#include "ui/loadrecovery.h"
#include "ui/webdata.h"
#include "ui/webhost.h"
#include "ui/webscript.h"

using namespace fw;

namespace {

constexpr const char* kBrowserKey = "client-browser";
constexpr int kScriptTimeoutMs = 10000;

// Views of live browsers, oldest first: a new view joins the oldest one's web
// process, so a second page area or the game costs no second process.
std::vector<WebKitWebView*>& LiveViews() {
  static std::vector<WebKitWebView*> views;
  return views;
}

}  // namespace

// ---------------------------------------------------------------------------
// Engine signals, connected with the browser as data. They are disconnected
// by function and data: the framework's own handlers on the widget carry the
// same object as data.

struct CWebBrowser::Engine {
  static CWebBrowser* From(gpointer data) { return static_cast<CWebBrowser*>(data); }

  static gboolean DecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                               gpointer data) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;  // new windows: "create"
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const char* frame = webkit_navigation_action_get_frame_name(action);
    CWebBrowser* self = From(data);
    const std::weak_ptr<CWebBrowser> alive = self->m_self;
    const std::string address = uri ? uri : "";
    const bool cancel = self->FireBeforeNavigate2(address, frame ? frame : "");
    if (cancel)
      webkit_policy_decision_ignore(decision);
    else
      webkit_policy_decision_use(decision);
    if (!cancel && !alive.expired()) self->m_scope.OnNavigation(address);
    // Top document or frame, the engine does not say: a watched address
    // counts here only when a frame of the top's site announced it.
    if (!cancel && !alive.expired() && self->m_watch && self->m_watch->OnNavigation(address))
      self->FireFollowed(address);
    return TRUE;
  }

  // The engine reports loads of the top document only, frames' never.
  static void LoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    CWebBrowser* self = From(data);
    const char* uri = webkit_web_view_get_uri(view);
    const std::string_view at = uri ? uri : "";
    switch (event) {
      case WEBKIT_LOAD_STARTED:
        // The view still shows the previous address here.
        self->m_lastLoadFailed = false;
        if (self->m_recovery) self->m_recovery->LoadStarted();
        self->m_scope.OnTopLoadStarted();
        break;
      case WEBKIT_LOAD_REDIRECTED:
        self->m_scope.OnTopRedirected(at);
        self->OnTopDocumentAt(uri);
        break;
      case WEBKIT_LOAD_COMMITTED: {
        self->m_scope.OnTopLoadEnded(at);
        if (self->m_watch) self->m_watch->OnTopCommitted();
        // The view's address moves to the next request as soon as the host
        // asks for it; the document that completes is the one committed here.
        self->m_committedUrl = at;
        const std::weak_ptr<CWebBrowser> alive = self->m_self;
        self->FireDocumentEvent(kNavigateComplete2, self->m_committedUrl.c_str());
        if (!alive.expired()) self->OnTopDocumentAt(uri);
        break;
      }
      case WEBKIT_LOAD_FINISHED:
        if (self->m_recovery) self->m_recovery->LoadFinished(self->m_lastLoadFailed);
        // A failed load also finishes; it brought no new document.
        if (self->m_lastLoadFailed) {
          self->m_lastLoadFailed = false;
          break;
        }
        self->FireDocumentEvent(kDocumentComplete, self->m_committedUrl.c_str());
        break;
      default:
        break;
    }
  }

  // Navigations within the page (a new fragment) of the top document.
  static void UriChanged(WebKitWebView* view, GParamSpec*, gpointer data) {
    From(data)->OnTopDocumentAt(webkit_web_view_get_uri(view));
  }

  static gboolean LoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* failingUri, GError* error, gpointer data) {
    CWebBrowser* self = From(data);
    self->m_lastLoadFailed = true;
    self->m_scope.OnTopLoadEnded(failingUri ? failingUri : "");
    // A frame's failures never come here, so a game start address the engine
    // cannot load is the top document's own attempt.
    const std::weak_ptr<CWebBrowser> alive = self->m_self;
    self->OnTopDocumentAt(failingUri);
    if (alive.expired()) return TRUE;
    // Addresses the engine cannot load (the game start address, for one) and
    // stopped loads end quietly: the page shown so far stays.
    if (g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_SHOW_URI) ||
        g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) ||
        g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL) ||
        g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED))
      return TRUE;
    // The client's own error page, when the owner gave its texts.
    LoadRecovery* recovery = self->m_recovery.get();
    return recovery && recovery->LoadFailed(failingUri, error);
  }

  static gboolean ContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer data) {
    return !From(data)->m_options.contextMenu;  // TRUE: handled, no menu
  }

  static gboolean ScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
    if (!From(data)->m_options.silent) return FALSE;
    if (webkit_script_dialog_get_dialog_type(dialog) == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM)
      webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
    return TRUE;  // alert: nothing; confirm: Cancel; prompt: null
  }

  static gboolean Authenticate(WebKitWebView*, WebKitAuthenticationRequest* request, gpointer data) {
    if (!From(data)->m_options.silent) return FALSE;
    // Go on without credentials: the server's refusal page shows.
    webkit_authentication_request_authenticate(request, nullptr);
    return TRUE;
  }

  // Runs before the view draws the engine's picture over it.
  static gboolean Draw(GtkWidget* widget, cairo_t* cr, gpointer data) {
    CWebBrowser* self = From(data);
    if (!self->m_paintBackground) return FALSE;
    const COLORREF c = self->m_background;
    cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
    cairo_rectangle(cr, 0, 0, gtk_widget_get_allocated_width(widget), gtk_widget_get_allocated_height(widget));
    cairo_fill(cr);
    return FALSE;
  }

  // window.open and target="_blank": http and https addresses go to the
  // user's browser, nothing else opens; no browser window is ever made.
  static GtkWidget* Create(WebKitWebView*, WebKitNavigationAction* action, gpointer) {
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (uri && site::IsWebAddress(uri)) ShellOpen(uri);
    return nullptr;
  }
};

namespace {

struct EngineSignal {
  const char* name;
  GCallback callback;
};

const EngineSignal kEngineSignals[] = {
    {"decide-policy", G_CALLBACK(CWebBrowser::Engine::DecidePolicy)},
    {"load-changed", G_CALLBACK(CWebBrowser::Engine::LoadChanged)},
    {"load-failed", G_CALLBACK(CWebBrowser::Engine::LoadFailed)},
    {"notify::uri", G_CALLBACK(CWebBrowser::Engine::UriChanged)},
    {"context-menu", G_CALLBACK(CWebBrowser::Engine::ContextMenu)},
    {"script-dialog", G_CALLBACK(CWebBrowser::Engine::ScriptDialog)},
    {"authenticate", G_CALLBACK(CWebBrowser::Engine::Authenticate)},
    {"create", G_CALLBACK(CWebBrowser::Engine::Create)},
    {"draw", G_CALLBACK(CWebBrowser::Engine::Draw)},
};

}  // namespace

// ---------------------------------------------------------------------------

CWebBrowser::CWebBrowser() : m_self(this, [](CWebBrowser*) {}) {}

CWebBrowser::~CWebBrowser() {
  m_self.reset();  // users holding a weak pointer see it expire from here on
  m_recovery.reset();  // its timer and signal handler go while the view lives
  if (m_view) {
    for (const EngineSignal& signal : kEngineSignals)
      g_signal_handlers_disconnect_by_func(m_view, reinterpret_cast<gpointer>(signal.callback), this);
    webhost::UninstallHostScript(this);
    g_object_set_data(G_OBJECT(m_view), kBrowserKey, nullptr);
    std::erase(LiveViews(), m_view);
  }
  DestroyWindow();
  if (m_view) {
    g_object_unref(m_view);
    m_view = nullptr;
  }
}

CWebBrowser* CWebBrowser::FromView(WebKitWebView* view) {
  return static_cast<CWebBrowser*>(g_object_get_data(G_OBJECT(view), kBrowserKey));
}

WebKitWebContext* CWebBrowser::GetWebContext() { return webhost::SharedContext(); }

bool CWebBrowser::SetDataFolders(const std::string& dataDir, const std::string& cacheDir,
                                 std::optional<webdata::StorageProblem>* unsaved) {
  return webdata::SetFolders(dataDir, cacheDir, unsaved);
}

bool CWebBrowser::ClearCaches() {
  constexpr int kClearTimeoutMs = 5000;
  return webdata::ClearCaches(GetWebContext(), kClearTimeoutMs);
}

void CWebBrowser::SetBackgroundColor(COLORREF color) {
  if (!m_view) return;
  const GdkRGBA rgba{GetRValue(color) / 255.0, GetGValue(color) / 255.0, GetBValue(color) / 255.0, 1.0};
  webkit_web_view_set_background_color(m_view, &rgba);
  m_background = color;
  m_paintBackground = true;
  gtk_widget_queue_draw(GTK_WIDGET(m_view));
}

void CWebBrowser::ResetBackgroundColor() {
  if (!m_view) return;
  const GdkRGBA white{1.0, 1.0, 1.0, 1.0};
  webkit_web_view_set_background_color(m_view, &white);
  m_paintBackground = false;
  gtk_widget_queue_draw(GTK_WIDGET(m_view));
}

bool CWebBrowser::Create(DWORD style, const Rect& rect, Window* parent, int id) {
  if (m_view || !parent) return false;
  g_autoptr(WebKitUserContentManager) content = webkit_user_content_manager_new();
  WebKitWebContext* context = GetWebContext();
  GtkWidget* widget =
      LiveViews().empty()
          ? GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content,
                                    nullptr))
          : GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", LiveViews().front(), "user-content-manager",
                                    content, nullptr));
  WebKitWebView* view = WEBKIT_WEB_VIEW(widget);
  g_object_ref_sink(view);  // ours until the destructor; the window takes its own
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);

  if (!CreateFromWidget(widget, parent, rect, id, style)) {
    g_object_unref(view);
    return false;
  }
  m_view = view;
  LiveViews().push_back(view);
  g_object_set_data(G_OBJECT(view), kBrowserKey, this);
  // Before the first navigation, so every document of this view has it.
  webhost::InstallHostScript(this);
  for (const EngineSignal& signal : kEngineSignals) g_signal_connect(view, signal.name, signal.callback, this);
  ApplyContent();
  return true;
}

void CWebBrowser::Navigate(const char* url) {
  if (m_view && url) webkit_web_view_load_uri(m_view, url);
}

void CWebBrowser::Navigate(const char* url, std::string_view targetFrame, std::string_view headers) {
  if (!m_view || !url) return;
  if (!targetFrame.empty() && targetFrame != "_self" && targetFrame != "_top") return;
  g_autoptr(WebKitURIRequest) request = webkit_uri_request_new(url);
  SoupMessageHeaders* h = webkit_uri_request_get_http_headers(request);
  if (h && !headers.empty()) {
    const std::string text(headers);
    g_auto(GStrv) lines = g_strsplit_set(text.c_str(), "\r\n", -1);
    for (gchar** line = lines; *line; ++line) {
      const char* colon = strchr(*line, ':');
      if (!colon || colon == *line) continue;
      std::string name(*line, size_t(colon - *line));
      std::string value = colon + 1;
      soup_message_headers_replace(h, g_strstrip(name.data()), g_strstrip(value.data()));
    }
  }
  webkit_web_view_load_request(m_view, request);
}

void CWebBrowser::Refresh() {
  if (m_view) webkit_web_view_reload(m_view);
}

void CWebBrowser::SetErrorPage(const ErrorPage& texts) {
  if (!m_view) return;
  if (m_recovery)
    m_recovery->SetTexts(texts);
  else
    m_recovery = std::make_unique<LoadRecovery>(m_view, texts);
}

bool CWebBrowser::ShowsErrorPage() const { return m_recovery && m_recovery->ShowsErrorPage(); }

std::string CWebBrowser::GetLocationURL() const {
  const char* uri = m_view ? webkit_web_view_get_uri(m_view) : nullptr;
  return uri ? uri : "";
}

void CWebBrowser::SetOptions(const BrowserOptions& options) {
  m_options = options;
  ApplyContent();
}

void CWebBrowser::ApplyContent() {
  if (!m_view) return;
  const bool wantSheet = !m_options.scrollBars;
  if (wantSheet != m_noScrollInstalled) webhost::SetNoScrollSheet(m_view, wantSheet);
  m_noScrollInstalled = wantSheet;
  WebKitSettings* settings = webkit_web_view_get_settings(m_view);
  if (!m_options.hardwareAcceleration) {
    if (m_defaultAcceleration < 0) m_defaultAcceleration = webkit_settings_get_hardware_acceleration_policy(settings);
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  } else if (m_defaultAcceleration >= 0) {
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     static_cast<WebKitHardwareAccelerationPolicy>(m_defaultAcceleration));
    m_defaultAcceleration = -1;
  }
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

void CWebBrowser::SetHostObject(HostObject host, std::string_view scopeUrl) {
  m_host = std::move(host);
  m_scope.Reset(scopeUrl);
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
  if (m_view) webhost::SetLinkReports(m_view, m_watch ? &m_watch->Marker() : nullptr);
}

void CWebBrowser::OnFrameFollows(std::string_view url) {
  if (m_watch) m_watch->OnFrameFollows(url);
}

void CWebBrowser::OnTopDocumentAt(const char* uri) {
  if (uri && m_watch && m_watch->OnTopDocumentAt(uri)) FireFollowed(uri);
}

void CWebBrowser::FireFollowed(const std::string& url) {
  // A copy: the owner may stop watching, or end, from inside.
  const NavigationFollowed followed = m_followed;
  if (followed) followed(url);
}

std::optional<ScriptValue> CWebBrowser::CallPageFunction(std::string_view name, const std::vector<ScriptValue>& args) {
  if (!m_view || !IsAlive()) return std::nullopt;
  std::string list;
  for (const ScriptValue& arg : args) {
    if (!list.empty()) list += ",";
    list += webscript::Literal(arg);
  }
  const std::string ref = webscript::Reference(name);
  const std::string script = "(function(){if (typeof " + ref + " !== 'function') throw new TypeError(" +
                             webscript::JsonString(std::string(name) + " is not a function") + "); return " + ref +
                             "(" + list + ");})()";
  if (IsWaitingForHost()) {
    webscript::EvaluateLater(m_view, script);
    return ScriptValue{};
  }
  return webscript::Evaluate(m_view, script, kScriptTimeoutMs);
}

bool CWebBrowser::FireBeforeNavigate2(const std::string& url, const std::string& targetFrame) {
  const std::weak_ptr<CWebBrowser> alive = m_self;
  ChildEvent ev;
  ev.eventId = kBeforeNavigate2;
  ev.url = url;
  ev.targetFrame = targetFrame;
  FireChildEvent(ev);
  return ev.cancel || alive.expired();  // a browser gone meanwhile loads nothing
}

void CWebBrowser::FireDocumentEvent(BrowserEvent id, const char* uri) {
  ChildEvent ev;
  ev.eventId = id;
  ev.url = uri ? uri : "";
  FireChildEvent(ev);
}
