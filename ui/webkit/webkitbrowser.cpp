// CWebBrowser on WebKitGTK: the view, its settings and the mapping of its
// signals onto the browser's shared rules (ui/webbrowser.cpp).
#include "ui/webkit/webkitbrowser.h"

#include <webkit2/webkit2.h>

#include <cstring>
#include <vector>

#include "platform/shell.h"
#include "ui/webkit/loadrecovery.h"
#include "ui/webkit/webdata.h"
#include "ui/webkit/webhost.h"
#include "ui/webkit/webscript.h"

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

CWebBrowser::Engine::Engine(WebKitWebView* webView) : view(webView) {}

CWebBrowser::Engine::~Engine() {
  recovery.reset();  // its timer and signal handler go while the view lives
  g_object_unref(view);
}

// ---------------------------------------------------------------------------
// Engine signals, connected with the browser as data. They are disconnected
// by function and data: the framework's own handlers on the widget carry the
// same object as data.

struct CWebBrowser::Engine::Signals {
  static CWebBrowser* From(gpointer data) { return static_cast<CWebBrowser*>(data); }

  // Asked for the top document's and every frame's navigations alike; the
  // engine names neither the frame nor the initiator.
  static gboolean DecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                               gpointer data) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;  // new windows: "create"
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const char* frame = webkit_navigation_action_get_frame_name(action);
    const bool cancel = From(data)->OnEngineBeforeNavigate(uri ? uri : "", frame ? frame : "", FrameKind::kUnknown);
    if (cancel)
      webkit_policy_decision_ignore(decision);
    else
      webkit_policy_decision_use(decision);
    return TRUE;
  }

  // The engine reports loads of the top document only, frames' never.
  static void LoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    CWebBrowser* self = From(data);
    Engine& engine = *self->m_engine;
    const char* uri = webkit_web_view_get_uri(view);
    const std::string_view at = uri ? uri : "";
    switch (event) {
      case WEBKIT_LOAD_STARTED:
        // The view still shows the previous address here.
        engine.lastLoadFailed = false;
        if (engine.recovery) engine.recovery->LoadStarted();
        self->OnEngineTopLoadStarted();
        break;
      case WEBKIT_LOAD_REDIRECTED:
        self->OnEngineTopRedirected(at);
        break;
      case WEBKIT_LOAD_COMMITTED:
        self->OnEngineTopCommitted(at);
        break;
      case WEBKIT_LOAD_FINISHED:
        if (engine.recovery) engine.recovery->LoadFinished(engine.lastLoadFailed);
        // A failed load also finishes; it brought no new document.
        if (engine.lastLoadFailed) {
          engine.lastLoadFailed = false;
          break;
        }
        self->OnEngineTopFinished();
        break;
      default:
        break;
    }
  }

  // Navigations within the page (a new fragment) of the top document.
  static void UriChanged(WebKitWebView* view, GParamSpec*, gpointer data) {
    const char* uri = webkit_web_view_get_uri(view);
    From(data)->OnEngineTopMoved(uri ? uri : "");
  }

  static gboolean LoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* failingUri, GError* error, gpointer data) {
    CWebBrowser* self = From(data);
    self->m_engine->lastLoadFailed = true;
    const std::weak_ptr<CWebBrowser> alive = self->m_self;
    self->OnEngineTopFailed(failingUri ? failingUri : "");
    if (alive.expired()) return TRUE;
    // Addresses the engine cannot load (the game start address, for one) and
    // stopped loads end quietly: the page shown so far stays.
    if (g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_SHOW_URI) ||
        g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) ||
        g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL) ||
        g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED))
      return TRUE;
    // The client's own error page, when the owner gave its texts.
    LoadRecovery* recovery = self->m_engine->recovery.get();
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
    const Engine& engine = *From(data)->m_engine;
    if (!engine.paintBackground) return FALSE;
    const COLORREF c = engine.background;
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

using Signals = CWebBrowser::Engine::Signals;
const EngineSignal kEngineSignals[] = {
    {"decide-policy", G_CALLBACK(Signals::DecidePolicy)},
    {"load-changed", G_CALLBACK(Signals::LoadChanged)},
    {"load-failed", G_CALLBACK(Signals::LoadFailed)},
    {"notify::uri", G_CALLBACK(Signals::UriChanged)},
    {"context-menu", G_CALLBACK(Signals::ContextMenu)},
    {"script-dialog", G_CALLBACK(Signals::ScriptDialog)},
    {"authenticate", G_CALLBACK(Signals::Authenticate)},
    {"create", G_CALLBACK(Signals::Create)},
    {"draw", G_CALLBACK(Signals::Draw)},
};

}  // namespace

// ---------------------------------------------------------------------------

CWebBrowser* webkit::BrowserOf(WebKitWebView* view) {
  return static_cast<CWebBrowser*>(g_object_get_data(G_OBJECT(view), kBrowserKey));
}

CWebBrowser::CWebBrowser() : m_self(this, [](CWebBrowser*) {}) {}

CWebBrowser::~CWebBrowser() {
  m_self.reset();  // users holding a weak pointer see it expire from here on
  if (m_engine) {
    m_engine->recovery.reset();  // its timer and signal handler go while the view lives
    WebKitWebView* view = m_engine->view;
    for (const EngineSignal& signal : kEngineSignals)
      g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(signal.callback), this);
    webhost::UninstallHostScript(this);
    g_object_set_data(G_OBJECT(view), kBrowserKey, nullptr);
    std::erase(LiveViews(), view);
  }
  DestroyWindow();
  m_engine.reset();
}

bool CWebBrowser::SetDataFolders(const std::string& dataDir, const std::string& cacheDir,
                                 std::optional<webdata::StorageProblem>* unsaved) {
  return webdata::SetFolders(dataDir, cacheDir, unsaved);
}

bool CWebBrowser::ClearCaches() {
  constexpr int kClearTimeoutMs = 5000;
  return webdata::ClearCaches(webhost::SharedContext(), kClearTimeoutMs);
}

void CWebBrowser::SetBackgroundColor(COLORREF color) {
  if (!m_engine) return;
  const GdkRGBA rgba{GetRValue(color) / 255.0, GetGValue(color) / 255.0, GetBValue(color) / 255.0, 1.0};
  webkit_web_view_set_background_color(m_engine->view, &rgba);
  m_engine->background = color;
  m_engine->paintBackground = true;
  gtk_widget_queue_draw(GTK_WIDGET(m_engine->view));
}

void CWebBrowser::ResetBackgroundColor() {
  if (!m_engine) return;
  const GdkRGBA white{1.0, 1.0, 1.0, 1.0};
  webkit_web_view_set_background_color(m_engine->view, &white);
  m_engine->paintBackground = false;
  gtk_widget_queue_draw(GTK_WIDGET(m_engine->view));
}

bool CWebBrowser::Create(DWORD style, const Rect& rect, Window* parent, int id) {
  if (m_engine || !parent) return false;
  g_autoptr(WebKitUserContentManager) content = webkit_user_content_manager_new();
  WebKitWebContext* context = webhost::SharedContext();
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
  m_engine = std::make_unique<Engine>(view);
  LiveViews().push_back(view);
  g_object_set_data(G_OBJECT(view), kBrowserKey, this);
  // Before the first navigation, so every document of this view has it.
  webhost::InstallHostScript(this);
  for (const EngineSignal& signal : kEngineSignals) g_signal_connect(view, signal.name, signal.callback, this);
  ApplyOptions();
  return true;
}

void CWebBrowser::Navigate(const char* url) {
  if (m_engine && url) webkit_web_view_load_uri(m_engine->view, url);
}

void CWebBrowser::Navigate(const char* url, std::string_view targetFrame, std::string_view headers) {
  if (!m_engine || !url) return;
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
  webkit_web_view_load_request(m_engine->view, request);
}

void CWebBrowser::Refresh() {
  if (m_engine) webkit_web_view_reload(m_engine->view);
}

void CWebBrowser::SetErrorPage(const ErrorPage& texts) {
  if (!m_engine) return;
  if (m_engine->recovery)
    m_engine->recovery->SetTexts(texts);
  else
    m_engine->recovery = std::make_unique<LoadRecovery>(m_engine->view, texts);
}

bool CWebBrowser::ShowsErrorPage() const {
  return m_engine && m_engine->recovery && m_engine->recovery->ShowsErrorPage();
}

std::string CWebBrowser::GetLocationURL() const {
  const char* uri = m_engine ? webkit_web_view_get_uri(m_engine->view) : nullptr;
  return uri ? uri : "";
}

void CWebBrowser::ApplyOptions() {
  if (!m_engine) return;
  Engine& engine = *m_engine;
  const bool wantSheet = !m_options.scrollBars;
  if (wantSheet != engine.noScrollInstalled) webhost::SetNoScrollSheet(engine.view, wantSheet);
  engine.noScrollInstalled = wantSheet;
  WebKitSettings* settings = webkit_web_view_get_settings(engine.view);
  if (!m_options.hardwareAcceleration) {
    if (engine.defaultAcceleration < 0)
      engine.defaultAcceleration = webkit_settings_get_hardware_acceleration_policy(settings);
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  } else if (engine.defaultAcceleration >= 0) {
    webkit_settings_set_hardware_acceleration_policy(
        settings, static_cast<WebKitHardwareAccelerationPolicy>(engine.defaultAcceleration));
    engine.defaultAcceleration = -1;
  }
}

void CWebBrowser::ApplyLinkReports() {
  if (m_engine) webhost::SetLinkReports(m_engine->view, m_watch ? &m_watch->Marker() : nullptr);
}

std::optional<ScriptValue> CWebBrowser::CallPageFunction(std::string_view name, const std::vector<ScriptValue>& args) {
  if (!m_engine || !IsAlive()) return std::nullopt;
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
    webscript::EvaluateLater(m_engine->view, script);
    return ScriptValue{};
  }
  return webscript::Evaluate(m_engine->view, script, kScriptTimeoutMs);
}
