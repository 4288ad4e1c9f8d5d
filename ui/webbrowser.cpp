#include "ui/webbrowser.h"

#include <webkit2/webkit2.h>

#include <cstring>

#include "platform/shell.h"
#include "platform/text.h"
#include "ui/webdata.h"
#include "ui/webhost.h"

using namespace fw;

// ---------------------------------------------------------------------------
// What the browser's own objects share: reference counting (the last Release
// deletes) and no type information (callers use typed members or names).

template <class... Interfaces>
class RefCounted : public Interfaces... {
 public:
  ULONG AddRef() override { return ++m_ref; }
  ULONG Release() override {
    ULONG n = --m_ref;
    if (n == 0) delete this;
    return n;
  }
  HRESULT GetTypeInfoCount(UINT* n) override {
    if (n) *n = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, void**) override { return E_NOTIMPL; }

 protected:
  virtual ~RefCounted() = default;

 private:
  ULONG m_ref = 1;
};

// ---------------------------------------------------------------------------
// The browser object: what the host and event handlers hold of a browser.
// It outlives its window when someone keeps a reference; it then answers
// every call with a failure.

class WebBrowserObject final : public RefCounted<IWebBrowser2, IConnectionPointContainer, IConnectionPoint> {
 public:
  explicit WebBrowserObject(CWebBrowser* browser) : m_browser(browser) {}

  CWebBrowser* Browser() const { return m_browser; }
  void Orphan() { m_browser = nullptr; }

  // Sends an event to every advised sink; sinks may unadvise meanwhile.
  void Fire(DISPID id, DISPPARAMS* params) {
    std::vector<ComPtr<IDispatch>> sinks;
    for (auto& s : m_sinks) {
      ComPtr<IDispatch> p;
      p.Assign(s.second);
      sinks.push_back(p);
    }
    for (auto& s : sinks) {
      VARIANT result;
      EXCEPINFO excep;
      UINT argErr = 0;
      s->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, params, &result, &excep, &argErr);
    }
  }

  // IUnknown
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IWebBrowser2)
      *ppv = static_cast<IWebBrowser2*>(this);
    else if (riid == IID_IConnectionPointContainer)
      *ppv = static_cast<IConnectionPointContainer*>(this);
    else if (riid == IID_IConnectionPoint)
      *ppv = static_cast<IConnectionPoint*>(this);
    else
      return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }

  // IDispatch: the browser is driven through its typed members only.
  HRESULT GetIDsOfNames(REFIID, const char* const*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }

  // IWebBrowser2
  HRESULT get_Document(IDispatch** document) override;
  HRESULT get_LocationURL(std::string* url) override {
    if (!url) return E_POINTER;
    if (!m_browser) return E_FAIL;
    *url = m_browser->GetLocationURL();
    return S_OK;
  }

  // IConnectionPointContainer: one connection point, for browser events.
  HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** point) override {
    if (!point) return E_POINTER;
    *point = nullptr;
    if (!(riid == DIID_DWebBrowserEvents2)) return CONNECT_E_CANNOTCONNECT;
    *point = static_cast<IConnectionPoint*>(this);
    AddRef();
    return S_OK;
  }

  // IConnectionPoint
  HRESULT Advise(IUnknown* sink, DWORD* cookie) override {
    if (!sink || !cookie) return E_POINTER;
    IDispatch* disp = nullptr;
    if (FAILED(sink->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&disp))) || !disp)
      return CONNECT_E_CANNOTCONNECT;
    *cookie = ++m_lastCookie;
    m_sinks.emplace_back(*cookie, disp);
    return S_OK;
  }
  HRESULT Unadvise(DWORD cookie) override {
    for (auto it = m_sinks.begin(); it != m_sinks.end(); ++it) {
      if (it->first == cookie) {
        IDispatch* disp = it->second;
        m_sinks.erase(it);
        disp->Release();
        return S_OK;
      }
    }
    return CONNECT_E_NOCONNECTION;
  }

 private:
  ~WebBrowserObject() {
    for (auto& s : m_sinks) s.second->Release();
  }

  CWebBrowser* m_browser;
  DWORD m_lastCookie = 0;
  std::vector<std::pair<DWORD, IDispatch*>> m_sinks;
};

// ---------------------------------------------------------------------------
// The page's script object: global functions of the top document, called
// through JavaScript evaluation. The engine evaluates asynchronously; a call
// waits for its answer in the main loop, up to kScriptTimeoutMs.

namespace {

constexpr int kScriptTimeoutMs = 10000;

class WebScriptObject final : public RefCounted<IDispatch> {
 public:
  explicit WebScriptObject(WebBrowserObject* browser) { m_browser.Assign(browser); }

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!(riid == IID_IUnknown || riid == IID_IDispatch)) return E_NOINTERFACE;
    *ppv = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }

  // Known only when the page defines a function of that name now.
  HRESULT GetIDsOfNames(REFIID, const char* const* names, UINT cNames, LCID, DISPID* ids) override {
    if (!names || !ids || cNames == 0 || !names[0]) return E_POINTER;
    CWebBrowser* browser = m_browser->Browser();
    if (!browser || !browser->GetWebView()) return E_FAIL;
    std::string name = names[0];
    if (browser->IsWaitingForHost()) {
      // The page is blocked in a call to us: it cannot answer now. The id is
      // handed out and a later Invoke is queued behind the host call.
    } else {
      VARIANT defined;
      std::string error;
      if (!webhost::EvaluateScript(browser->GetWebView(), "typeof " + webhost::ScriptReference(name) + " === 'function'",
                                   kScriptTimeoutMs, &defined, &error))
        return E_FAIL;
      if (defined.vt != VT_BOOL || defined.boolVal != VARIANT_TRUE) {
        for (UINT i = 0; i < cNames; ++i) ids[i] = DISPID_UNKNOWN;
        return DISP_E_UNKNOWNNAME;
      }
    }
    ids[0] = IdOf(name);
    for (UINT i = 1; i < cNames; ++i) ids[i] = DISPID_UNKNOWN;
    return S_OK;
  }

  HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep,
                 UINT* argErr) override {
    if (id <= 0 || size_t(id) > m_names.size()) return DISP_E_MEMBERNOTFOUND;
    if (!(flags & DISPATCH_METHOD)) return DISP_E_MEMBERNOTFOUND;
    if (params && params->cNamedArgs) return DISP_E_BADPARAMCOUNT;
    CWebBrowser* browser = m_browser->Browser();
    if (!browser || !browser->GetWebView()) return E_FAIL;
    std::string args;
    UINT count = params ? params->cArgs : 0;
    for (UINT k = 0; k < count; ++k) {
      // rgvarg holds the last argument first.
      const VARIANT& v = params->rgvarg[count - 1 - k];
      std::string literal;
      if (!webhost::ScriptLiteral(v, &literal)) {
        if (argErr) *argErr = count - 1 - k;
        return DISP_E_TYPEMISMATCH;
      }
      if (k) args += ",";
      args += literal;
    }
    const std::string& name = m_names[size_t(id) - 1];
    std::string ref = webhost::ScriptReference(name);
    std::string script = "(function(){if (typeof " + ref + " !== 'function') throw new TypeError(" +
                         webhost::JsonString(name + " is not a function") + "); return " + ref + "(" + args + ");})()";
    if (browser->IsWaitingForHost()) {
      webhost::EvaluateScriptLater(browser->GetWebView(), script);
      if (result) VariantClear(result);
      return S_OK;
    }
    VARIANT value;
    std::string error;
    if (!webhost::EvaluateScript(browser->GetWebView(), script, kScriptTimeoutMs, &value, &error)) {
      if (excep) {
        excep->scode = DISP_E_EXCEPTION;
        excep->bstrDescription = error;
      }
      return DISP_E_EXCEPTION;
    }
    if (result) *result = std::move(value);
    return S_OK;
  }

 private:
  ~WebScriptObject() = default;

  DISPID IdOf(const std::string& name) {
    for (size_t i = 0; i < m_names.size(); ++i)
      if (m_names[i] == name) return DISPID(i + 1);
    m_names.push_back(name);
    return DISPID(m_names.size());
  }

  ComPtr<WebBrowserObject> m_browser;
  std::vector<std::string> m_names;  // id = index + 1
};

}  // namespace

// ---------------------------------------------------------------------------
// The document object: the current document of one browser.

class WebDocumentObject final : public RefCounted<IHTMLDocument2, ICustomDoc> {
 public:
  explicit WebDocumentObject(WebBrowserObject* browser) { m_browser.Assign(browser); }

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IHTMLDocument2)
      *ppv = static_cast<IHTMLDocument2*>(this);
    else if (riid == IID_ICustomDoc)
      *ppv = static_cast<ICustomDoc*>(this);
    else
      return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  HRESULT GetIDsOfNames(REFIID, const char* const*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }

  HRESULT get_Script(IDispatch** script) override {
    if (!script) return E_POINTER;
    *script = nullptr;
    if (!m_browser->Browser()) return E_FAIL;
    *script = new WebScriptObject(m_browser.get());
    return S_OK;
  }

  HRESULT SetUIHandler(IDocHostUIHandler* handler) override {
    CWebBrowser* browser = m_browser->Browser();
    if (!browser) return E_FAIL;
    browser->SetUIHandler(handler);
    return S_OK;
  }

 private:
  ~WebDocumentObject() = default;
  ComPtr<WebBrowserObject> m_browser;
};

HRESULT WebBrowserObject::get_Document(IDispatch** document) {
  if (!document) return E_POINTER;
  *document = nullptr;
  if (!m_browser || !m_browser->GetWebView()) return E_FAIL;
  *document = static_cast<IHTMLDocument2*>(new WebDocumentObject(this));
  return S_OK;
}

// ---------------------------------------------------------------------------
// Engine signals.

struct CWebBrowser::Engine {
  static CWebBrowser* From(gpointer data) { return static_cast<CWebBrowser*>(data); }

  static gboolean DecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                               gpointer data) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;  // new windows: "create"
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const char* frame = webkit_navigation_action_get_frame_name(action);
    bool cancel = From(data)->FireBeforeNavigate2(uri ? uri : "", frame ? frame : "");
    if (cancel)
      webkit_policy_decision_ignore(decision);
    else
      webkit_policy_decision_use(decision);
    return TRUE;
  }

  static void LoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    CWebBrowser* self = From(data);
    switch (event) {
      case WEBKIT_LOAD_STARTED:
        self->m_lastLoadFailed = false;
        break;
      case WEBKIT_LOAD_COMMITTED:
        self->OnDocumentCommitted(webkit_web_view_get_uri(view));
        break;
      case WEBKIT_LOAD_FINISHED:
        // A failed load also finishes; it brought no new document.
        if (self->m_lastLoadFailed) {
          self->m_lastLoadFailed = false;
          break;
        }
        self->FireDocumentEvent(DISPID_DOCUMENTCOMPLETE, webkit_web_view_get_uri(view));
        break;
      default:
        break;
    }
  }

  static gboolean LoadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError* error, gpointer data) {
    From(data)->m_lastLoadFailed = true;
    // Addresses the engine cannot load (the game start address, for one) and
    // stopped loads end quietly: the page shown so far stays.
    if (g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_SHOW_URI) ||
        g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) ||
        g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL) ||
        g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED))
      return TRUE;
    return FALSE;
  }

  static gboolean ContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer data) {
    CWebBrowser* self = From(data);
    if (!self->m_uiHandler) return FALSE;
    ComPtr<IDocHostUIHandler> handler;
    handler.Assign(self->m_uiHandler);
    Point pt = Window::GetCursorPos();
    return handler->ShowContextMenu(CONTEXT_MENU_DEFAULT, &pt, nullptr, nullptr) == S_OK;
  }

  static gboolean ScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
    if (!From(data)->m_silent) return FALSE;
    if (webkit_script_dialog_get_dialog_type(dialog) == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM)
      webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
    return TRUE;  // alert: nothing; confirm: Cancel; prompt: null
  }

  static gboolean Authenticate(WebKitWebView*, WebKitAuthenticationRequest* request, gpointer data) {
    if (!From(data)->m_silent) return FALSE;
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
    if (uri && webhost::IsWebAddress(uri)) ShellOpen(uri);
    return nullptr;
  }
};

// ---------------------------------------------------------------------------

CWebBrowser::CWebBrowser() = default;

CWebBrowser::~CWebBrowser() {
  if (m_view) {
    // A destroyed widget has dropped its handlers already.
    for (unsigned long id : m_signalIds)
      if (g_signal_handler_is_connected(m_view, id)) g_signal_handler_disconnect(m_view, id);
    m_signalIds.clear();
    webhost::Forget(m_view);
  }
  if (m_object) {
    m_object->Orphan();
    m_object->Release();
    m_object = nullptr;
  }
  if (m_uiHandler) {
    IDocHostUIHandler* h = m_uiHandler;
    m_uiHandler = nullptr;
    h->Release();
  }
  DestroyWindow();
  if (m_view) {
    g_object_unref(m_view);
    m_view = nullptr;
  }
}

WebKitWebContext* CWebBrowser::GetWebContext() { return webhost::SharedContext(); }

bool CWebBrowser::SetDataFolders(const std::string& dataDir, const std::string& cacheDir) {
  return webdata::SetFolders(dataDir, cacheDir);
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

bool CWebBrowser::Create(const char*, const char* windowName, DWORD style, const Rect& rect, Window* parent, UINT id,
                         void*) {
  if (m_view || !parent) return false;
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  GtkWidget* widget = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", GetWebContext(),
                                              "user-content-manager", content, nullptr));
  g_object_unref(content);
  WebKitWebView* view = WEBKIT_WEB_VIEW(widget);
  g_object_ref_sink(view);  // ours until the destructor; the window takes its own
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);

  if (!CreateFromWidget(widget, parent, rect, int(id), style)) {
    g_object_unref(view);
    return false;
  }
  m_view = view;
  if (windowName && *windowName) SetWindowText(windowName);
  m_object = new WebBrowserObject(this);
  webhost::Register(view, this);
  m_signalIds.push_back(g_signal_connect(view, "decide-policy", G_CALLBACK(Engine::DecidePolicy), this));
  m_signalIds.push_back(g_signal_connect(view, "load-changed", G_CALLBACK(Engine::LoadChanged), this));
  m_signalIds.push_back(g_signal_connect(view, "load-failed", G_CALLBACK(Engine::LoadFailed), this));
  m_signalIds.push_back(g_signal_connect(view, "context-menu", G_CALLBACK(Engine::ContextMenu), this));
  m_signalIds.push_back(g_signal_connect(view, "script-dialog", G_CALLBACK(Engine::ScriptDialog), this));
  m_signalIds.push_back(g_signal_connect(view, "authenticate", G_CALLBACK(Engine::Authenticate), this));
  m_signalIds.push_back(g_signal_connect(view, "create", G_CALLBACK(Engine::Create), this));
  m_signalIds.push_back(g_signal_connect(view, "draw", G_CALLBACK(Engine::Draw), this));
  return true;
}

void CWebBrowser::Navigate(const char* url) {
  if (m_view && url) webkit_web_view_load_uri(m_view, GbkToUtf8(url).c_str());
}

void CWebBrowser::Navigate(const char* url, VARIANT*, VARIANT* targetFrameName, VARIANT*, VARIANT* headers) {
  if (!m_view || !url) return;
  if (targetFrameName && targetFrameName->vt == VT_BSTR && !targetFrameName->bstrVal.empty() &&
      targetFrameName->bstrVal != "_self" && targetFrameName->bstrVal != "_top")
    return;  // the engine offers no way to load into a named frame
  WebKitURIRequest* request = webkit_uri_request_new(GbkToUtf8(url).c_str());
  if (headers && headers->vt == VT_BSTR && !headers->bstrVal.empty()) {
    SoupMessageHeaders* h = webkit_uri_request_get_http_headers(request);
    if (h) {
      gchar** lines = g_strsplit_set(headers->bstrVal.c_str(), "\r\n", -1);
      for (gchar** line = lines; *line; ++line) {
        const char* colon = strchr(*line, ':');
        if (!colon || colon == *line) continue;
        std::string name(*line, size_t(colon - *line));
        std::string value = colon + 1;
        soup_message_headers_replace(h, g_strstrip(name.data()), g_strstrip(value.data()));
      }
      g_strfreev(lines);
    }
  }
  webkit_web_view_load_request(m_view, request);
  g_object_unref(request);
}

IDispatch* CWebBrowser::GetDocument() {
  if (!m_object) return nullptr;
  IDispatch* doc = nullptr;
  return SUCCEEDED(m_object->get_Document(&doc)) ? doc : nullptr;
}

std::string CWebBrowser::GetLocationURL() const {
  const char* uri = m_view ? webkit_web_view_get_uri(m_view) : nullptr;
  return uri ? uri : "";
}

IUnknown* CWebBrowser::GetControlUnknown() const { return m_object ? static_cast<IWebBrowser2*>(m_object) : nullptr; }

void CWebBrowser::SetUIHandler(IDocHostUIHandler* handler) {
  if (handler) handler->AddRef();
  IDocHostUIHandler* old = m_uiHandler;
  m_uiHandler = handler;
  if (old) old->Release();
  ApplyHostInfo();
}

void CWebBrowser::ApplyHostInfo() {
  bool wantContent = false;
  DWORD flags = 0;
  if (m_uiHandler) {
    ComPtr<IDocHostUIHandler> handler;
    handler.Assign(m_uiHandler);
    DOCHOSTUIINFO info;
    handler->GetHostInfo(&info);
    flags = info.dwFlags;
    wantContent = true;
  }
  webhost::ApplyHostContent(m_view, wantContent, (flags & DOCHOSTUIFLAG_SCROLL_NO) != 0, &m_hostScriptInstalled,
                            &m_noScrollInstalled);
}

// A new top document: it starts with the engine's defaults until a sink
// hooks it again (the UI controller does so on NavigateComplete2).
void CWebBrowser::OnDocumentCommitted(const char* uri) {
  ComPtr<WebBrowserObject> keep;
  keep.Assign(m_object);
  if (m_uiHandler) {
    IDocHostUIHandler* old = m_uiHandler;
    m_uiHandler = nullptr;
    old->Release();
  }
  FireDocumentEvent(DISPID_NAVIGATECOMPLETE2, uri);
  if (keep->Browser()) ApplyHostInfo();
}

bool CWebBrowser::FireBeforeNavigate2(const std::string& url, const std::string& frame) {
  ComPtr<WebBrowserObject> keep;
  keep.Assign(m_object);
  VARIANT_BOOL cancel = VARIANT_FALSE;
  // Last argument first.
  VARIANT args[7];
  args[6] = MakeDispatch(static_cast<IWebBrowser2*>(m_object));
  args[5] = MakeBstr(url);
  args[4] = MakeI4(0);
  args[3] = MakeBstr(frame);
  args[2] = VARIANT();  // no post data is visible to the host
  args[1] = MakeBstr("");
  args[0] = MakeBoolRef(&cancel);
  DISPPARAMS params{args, nullptr, 7, 0};
  keep->Fire(DISPID_BEFORENAVIGATE2, &params);
  if (!keep->Browser()) return true;  // the window went away meanwhile
  ChildEvent ev;
  ev.controlId = GetDlgCtrlID();
  ev.eventId = DISPID_BEFORENAVIGATE2;
  ev.url = url;
  ev.cancel = cancel != VARIANT_FALSE;
  ev.data = &params;
  FireChildEvent(ev);
  return ev.cancel || cancel != VARIANT_FALSE || !keep->Browser();
}

void CWebBrowser::FireDocumentEvent(DISPID id, const char* uri) {
  ComPtr<WebBrowserObject> keep;
  keep.Assign(m_object);
  VARIANT args[2];
  args[1] = MakeDispatch(static_cast<IWebBrowser2*>(m_object));
  args[0] = MakeBstr(uri ? uri : "");
  DISPPARAMS params{args, nullptr, 2, 0};
  keep->Fire(id, &params);
  if (!keep->Browser()) return;
  ChildEvent ev;
  ev.controlId = GetDlgCtrlID();
  ev.eventId = id;
  ev.url = uri ? uri : "";
  ev.data = &params;
  FireChildEvent(ev);
}
