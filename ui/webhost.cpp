#include "ui/webhost.h"

#include <jsc/jsc.h>
#include <webkit2/webkit2.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

#include "ui/webbrowser.h"
#include "ui/webdata.h"

using namespace fw;

namespace webhost {

namespace {

constexpr const char* kHostScheme = "client-host";
constexpr const char* kMessageHandler = "clientExternal";

// Values cross the bridge as [tag, value]: s string, i 32-bit integer,
// d other number (-0, NaN and the infinities as text), b boolean, n null,
// u undefined, o anything else (arrives as VT_EMPTY).
const char kHostScript[] = R"JS((function () {
  'use strict';
  var mark = Symbol.for('client-host.external');
  if (window[mark]) return;
  var apply = Reflect.apply, parse = JSON.parse, stringify = JSON.stringify;
  var isInteger = Number.isInteger, isFinite = Number.isFinite, toText = String;
  var XHR = window.XMLHttpRequest, proto = XHR.prototype;
  var open = proto.open, send = proto.send;
  var getStatus = Object.getOwnPropertyDescriptor(proto, 'status').get;
  var getText = Object.getOwnPropertyDescriptor(proto, 'responseText').get;
  var handlers = window.webkit && window.webkit.messageHandlers;
  var fallback = handlers && handlers.clientExternal;
  var post = fallback && fallback.postMessage;
  function host(path, body) {
    var x = new XHR();
    apply(open, x, ['POST', 'client-host://host/' + path, false]);
    apply(send, x, [stringify(body)]);
    if (apply(getStatus, x, []) !== 200) throw new Error('no host');
    return parse(apply(getText, x, []));
  }
  function encode(v) {
    switch (typeof v) {
      case 'string': return ['s', v];
      case 'number':
        if (isInteger(v) && v >= -2147483648 && v <= 2147483647 && !(v === 0 && 1 / v < 0)) return ['i', v];
        // JSON has no -0, NaN or infinities: those go as text.
        return ['d', isFinite(v) && v !== 0 ? v : (v === 0 ? '-0' : toText(v))];
      case 'boolean': return ['b', v];
      case 'undefined': return ['u'];
      default: return v === null ? ['n'] : ['o'];
    }
  }
  function decode(r) {
    switch (r && r[0]) {
      case 's': return r[1];
      case 'i': case 'd': return r[1] === '-0' ? -0 : Number(r[1]);
      case 'b': return !!r[1];
      case 'n': return null;
      default: return undefined;
    }
  }
  // A number, undefined (no such member) or null (no synchronous host).
  function lookup(name) {
    try {
      var r = host('ids', {name: name});
      return typeof r.id === 'number' ? r.id : undefined;
    } catch (e) {
      return post ? null : undefined;
    }
  }
  function member(name, id) {
    return function () {
      var args = [];
      for (var i = 0; i < arguments.length; i++) args.push(encode(arguments[i]));
      if (id === null) {
        apply(post, fallback, [{name: name, args: args}]);
        return undefined;
      }
      var r = host('invoke', {id: id, args: args});
      if (r.hr < 0) throw new Error(r.error || ('window.external.' + name + ' failed'));
      return decode(r.result);
    };
  }
  var external = new Proxy(Object.create(null), {
    get: function (t, name) {
      if (typeof name !== 'string') return undefined;
      var id = lookup(name);
      return id === undefined ? undefined : member(name, id);
    },
    has: function (t, name) { return typeof name === 'string' && lookup(name) !== undefined; },
    set: function () { return false; },
    defineProperty: function () { return false; },
    deleteProperty: function () { return false; }
  });
  Object.defineProperty(window, mark, {value: true});
  Object.defineProperty(window, 'external', {value: external, enumerable: true, configurable: false, writable: false});
})();
)JS";

// Takes the document's own scroll bars away; the page cannot be scrolled by
// the user (script still can).
const char kNoScrollSheet[] = "html, body { overflow: hidden !important; }";

std::map<WebKitWebView*, CWebBrowser*>& Browsers() {
  static std::map<WebKitWebView*, CWebBrowser*> browsers;
  return browsers;
}

WebKitUserScript* HostScript() {
  static WebKitUserScript* script =
      webkit_user_script_new(kHostScript, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                             nullptr, nullptr);
  return script;
}

WebKitUserStyleSheet* NoScrollSheet() {
  static WebKitUserStyleSheet* sheet = webkit_user_style_sheet_new(
      kNoScrollSheet, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES, WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
  return sheet;
}

// A JSC context of the UI process, for reading the bridge's JSON.
JSCContext* JsonContext() {
  static JSCContext* context = jsc_context_new();
  return context;
}

std::string NumberText(double d) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", d);
  return buf;
}

// The VARIANT that a bridged [tag, value] pair stands for.
VARIANT FromTagged(JSCValue* pair) {
  VARIANT v;
  if (!jsc_value_is_array(pair)) return v;
  JSCValue* tagValue = jsc_value_object_get_property_at_index(pair, 0);
  JSCValue* value = jsc_value_object_get_property_at_index(pair, 1);
  char* tag = jsc_value_is_string(tagValue) ? jsc_value_to_string(tagValue) : nullptr;
  if (tag && tag[0] && !tag[1]) {
    switch (tag[0]) {
      case 's':
        if (jsc_value_is_string(value)) {
          char* s = jsc_value_to_string(value);
          v = MakeBstr(s);
          g_free(s);
        }
        break;
      case 'i':
        if (jsc_value_is_number(value)) v = MakeI4(jsc_value_to_int32(value));
        break;
      case 'd':
        if (jsc_value_is_number(value)) {
          v = MakeR8(jsc_value_to_double(value));
        } else if (jsc_value_is_string(value)) {
          char* s = jsc_value_to_string(value);
          std::string t = s;
          g_free(s);
          v = MakeR8(t == "Infinity" ? INFINITY : t == "-Infinity" ? -INFINITY : t == "-0" ? -0.0 : NAN);
        }
        break;
      case 'b':
        v = MakeBool(jsc_value_to_boolean(value));
        break;
      case 'n':
        v = MakeNull();
        break;
      default:
        break;
    }
  }
  g_free(tag);
  g_object_unref(tagValue);
  g_object_unref(value);
  return v;
}

std::string ToTagged(const VARIANT& v) {
  switch (v.vt) {
    case VT_BSTR:
      return "[\"s\"," + JsonString(v.bstrVal) + "]";
    case VT_I4:
    case VT_INT:
      return "[\"i\"," + std::to_string(v.lVal) + "]";
    case VT_UINT:
      return "[\"d\"," + std::to_string(v.uintVal) + "]";
    case VT_R8:
      if (std::isnan(v.dblVal)) return "[\"d\",\"NaN\"]";
      if (std::isinf(v.dblVal)) return v.dblVal > 0 ? "[\"d\",\"Infinity\"]" : "[\"d\",\"-Infinity\"]";
      if (v.dblVal == 0 && std::signbit(v.dblVal)) return "[\"d\",\"-0\"]";
      return "[\"d\"," + NumberText(v.dblVal) + "]";
    case VT_BOOL:
      return v.boolVal ? "[\"b\",true]" : "[\"b\",false]";
    case VT_NULL:
      return "[\"n\"]";
    default:
      return "[\"u\"]";
  }
}

// The VARIANT for a value script handed back from an evaluation.
VARIANT FromScript(JSCValue* value) {
  if (!value || jsc_value_is_undefined(value)) return VARIANT();
  if (jsc_value_is_null(value)) return MakeNull();
  if (jsc_value_is_boolean(value)) return MakeBool(jsc_value_to_boolean(value));
  if (jsc_value_is_string(value)) {
    char* s = jsc_value_to_string(value);
    VARIANT v = MakeBstr(s);
    g_free(s);
    return v;
  }
  if (jsc_value_is_number(value)) {
    double d = jsc_value_to_double(value);
    if (std::trunc(d) == d && d >= -2147483648.0 && d <= 2147483647.0 && !(d == 0 && std::signbit(d)))
      return MakeI4(std::int32_t(d));
    return MakeR8(d);
  }
  return VARIANT();  // objects have no counterpart here
}

void FinishJson(WebKitURISchemeRequest* request, const std::string& json) {
  gsize size = json.size();
  GInputStream* stream = g_memory_input_stream_new_from_data(g_memdup2(json.data(), size), gssize(size), g_free);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, gint64(size));
  webkit_uri_scheme_response_set_content_type(response, "application/json");
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // Any page of our browsers may call its host, frames of other origins too.
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", "*");
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

void FinishError(WebKitURISchemeRequest* request, const char* why) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED, why);
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

std::string ReadBody(WebKitURISchemeRequest* request) {
  std::string body;
  GInputStream* in = webkit_uri_scheme_request_get_http_body(request);
  if (!in) return body;
  char buf[4096];
  for (;;) {
    gssize n = g_input_stream_read(in, buf, sizeof buf, nullptr, nullptr);
    if (n <= 0) break;
    body.append(buf, size_t(n));
  }
  g_object_unref(in);
  return body;
}

// The external object of a browser's current document, or none.
ComPtr<IDispatch> ExternalOf(CWebBrowser* browser) {
  ComPtr<IDispatch> external;
  IDocHostUIHandler* handler = browser ? browser->GetUIHandler() : nullptr;
  if (!handler) return external;
  ComPtr<IDocHostUIHandler> keep;
  keep.Assign(handler);
  IDispatch* disp = nullptr;
  if (SUCCEEDED(handler->GetExternal(&disp)) && disp) {
    external.Assign(disp);
    disp->Release();
  }
  return external;
}

bool LookUp(IDispatch* external, const std::string& name, DISPID* id) {
  const char* names[1] = {name.c_str()};
  return SUCCEEDED(external->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, id));
}

// Calls id on external with arguments given as a script array of tagged
// values, in script order.
HRESULT Call(IDispatch* external, DISPID id, JSCValue* argArray, VARIANT* result, std::string* error) {
  std::vector<VARIANT> args;
  if (argArray && jsc_value_is_array(argArray)) {
    JSCValue* lengthValue = jsc_value_object_get_property(argArray, "length");
    int count = jsc_value_to_int32(lengthValue);
    g_object_unref(lengthValue);
    args.resize(size_t(std::max(count, 0)));
    for (int k = 0; k < count; ++k) {
      JSCValue* item = jsc_value_object_get_property_at_index(argArray, guint(k));
      args[size_t(count - 1 - k)] = FromTagged(item);  // last argument first
      g_object_unref(item);
    }
  }
  DISPPARAMS params{args.empty() ? nullptr : args.data(), nullptr, UINT(args.size()), 0};
  EXCEPINFO excep;
  UINT argErr = 0;
  HRESULT hr = external->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, result, &excep, &argErr);
  if (FAILED(hr) && error) *error = excep.bstrDescription;
  return hr;
}

// A synchronous call from the host script: POST client-host://host/ids with
// {"name": n} answers {"id": number or null}; POST .../invoke with
// {"id": n, "args": [...]} answers {"hr": HRESULT, "result": tagged}.
void OnHostRequest(WebKitURISchemeRequest* request, gpointer) {
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  CWebBrowser* browser = view ? BrowserOf(view) : nullptr;
  if (!method || std::string(method) != "POST" || !browser) {
    FinishError(request, "not a host call");
    return;
  }
  const char* pathText = webkit_uri_scheme_request_get_path(request);
  std::string path = pathText ? pathText : "";
  std::string body = ReadBody(request);
  JSCValue* message = jsc_value_new_from_json(JsonContext(), body.c_str());
  if (!message || !jsc_value_is_object(message)) {
    if (message) g_object_unref(message);
    FinishError(request, "bad host call");
    return;
  }
  CWebBrowser::EnterHostCall();
  std::string reply;
  ComPtr<IDispatch> external = ExternalOf(browser);
  if (path == "/ids") {
    JSCValue* nameValue = jsc_value_object_get_property(message, "name");
    DISPID id = DISPID_UNKNOWN;
    bool known = false;
    if (external && jsc_value_is_string(nameValue)) {
      char* name = jsc_value_to_string(nameValue);
      known = LookUp(external.get(), name, &id);
      g_free(name);
    }
    g_object_unref(nameValue);
    reply = known ? "{\"id\":" + std::to_string(id) + "}" : "{\"id\":null}";
  } else if (path == "/invoke") {
    JSCValue* idValue = jsc_value_object_get_property(message, "id");
    JSCValue* argArray = jsc_value_object_get_property(message, "args");
    VARIANT result;
    std::string error;
    HRESULT hr = DISP_E_MEMBERNOTFOUND;
    if (external && jsc_value_is_number(idValue))
      hr = Call(external.get(), jsc_value_to_int32(idValue), argArray, &result, &error);
    g_object_unref(idValue);
    g_object_unref(argArray);
    reply = "{\"hr\":" + std::to_string(hr) + ",\"result\":" + ToTagged(result) +
            (error.empty() ? "" : ",\"error\":" + JsonString(error)) + "}";
  }
  g_object_unref(message);
  external.Release();
  CWebBrowser::LeaveHostCall();
  if (reply.empty())
    FinishError(request, "unknown host call");
  else
    FinishJson(request, reply);
}

// The fallback route: {name, args} posted by the host script, no answer.
void OnScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  WebKitWebView* view = static_cast<WebKitWebView*>(data);
  ComPtr<IDispatch> external = ExternalOf(BrowserOf(view));
  if (!external) return;
  JSCValue* message = webkit_javascript_result_get_js_value(result);
  if (!message || !jsc_value_is_object(message)) return;
  JSCValue* nameValue = jsc_value_object_get_property(message, "name");
  JSCValue* argArray = jsc_value_object_get_property(message, "args");
  if (jsc_value_is_string(nameValue)) {
    char* name = jsc_value_to_string(nameValue);
    DISPID id = DISPID_UNKNOWN;
    if (LookUp(external.get(), name, &id)) {
      VARIANT ignored;
      Call(external.get(), id, argArray, &ignored, nullptr);
    }
    g_free(name);
  }
  g_object_unref(nameValue);
  g_object_unref(argArray);
}

struct Evaluation {
  bool done = false;
  bool ok = false;
  VARIANT value;
  std::string error;
};

void OnEvaluated(GObject* source, GAsyncResult* res, gpointer data) {
  auto* holder = static_cast<std::shared_ptr<Evaluation>*>(data);
  Evaluation& e = **holder;
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), res, &error);
  if (value) {
    e.ok = true;
    e.value = FromScript(value);
    g_object_unref(value);
  } else {
    e.error = error ? error->message : "script failed";
  }
  if (error) g_error_free(error);
  e.done = true;
  delete holder;
}

gboolean OnTimeout(gpointer data) {
  *static_cast<bool*>(data) = true;
  return G_SOURCE_REMOVE;
}

}  // namespace

WebKitWebContext* SharedContext() {
  static WebKitWebContext* context = [] {
    WebKitWebContext* c = webdata::MakeContext();
    webkit_web_context_register_uri_scheme(c, kHostScheme, OnHostRequest, nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(c);
    // Reachable from pages of any origin, https ones included.
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kHostScheme);
    webkit_security_manager_register_uri_scheme_as_secure(security, kHostScheme);
    return c;
  }();
  return context;
}

void Register(WebKitWebView* view, CWebBrowser* browser) { Browsers()[view] = browser; }
void Forget(WebKitWebView* view) { Browsers().erase(view); }
CWebBrowser* BrowserOf(WebKitWebView* view) {
  auto it = Browsers().find(view);
  return it == Browsers().end() ? nullptr : it->second;
}

void ApplyHostContent(WebKitWebView* view, bool hostScript, bool noScrollBars, bool* scriptInstalled,
                      bool* noScrollInstalled) {
  if (!view) return;
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
  if (hostScript && !*scriptInstalled) {
    if (!g_object_get_data(G_OBJECT(content), "client-host-connected")) {
      g_signal_connect(content, "script-message-received::clientExternal", G_CALLBACK(OnScriptMessage), view);
      g_object_set_data(G_OBJECT(content), "client-host-connected", GINT_TO_POINTER(1));
    }
    webkit_user_content_manager_register_script_message_handler(content, kMessageHandler);
    webkit_user_content_manager_add_script(content, HostScript());
    // The document shown now was made before the script existed.
    EvaluateScriptLater(view, kHostScript);
    *scriptInstalled = true;
  } else if (!hostScript && *scriptInstalled) {
    webkit_user_content_manager_remove_script(content, HostScript());
    webkit_user_content_manager_unregister_script_message_handler(content, kMessageHandler);
    *scriptInstalled = false;
  }
  if (noScrollBars && !*noScrollInstalled) {
    webkit_user_content_manager_add_style_sheet(content, NoScrollSheet());
    *noScrollInstalled = true;
  } else if (!noScrollBars && *noScrollInstalled) {
    webkit_user_content_manager_remove_style_sheet(content, NoScrollSheet());
    *noScrollInstalled = false;
  }
}

bool EvaluateScript(WebKitWebView* view, const std::string& script, int timeoutMs, VARIANT* result,
                    std::string* error) {
  auto state = std::make_shared<Evaluation>();
  webkit_web_view_evaluate_javascript(view, script.c_str(), gssize(script.size()), nullptr, nullptr, nullptr,
                                      OnEvaluated, new std::shared_ptr<Evaluation>(state));
  bool timedOut = false;
  guint timer = g_timeout_add(guint(timeoutMs), OnTimeout, &timedOut);
  while (!state->done && !timedOut) g_main_context_iteration(nullptr, TRUE);
  if (!timedOut) g_source_remove(timer);
  if (!state->done) {
    if (error) *error = "no answer from the page";
    return false;
  }
  if (!state->ok) {
    if (error) *error = state->error;
    return false;
  }
  if (result) *result = state->value;
  return true;
}

void EvaluateScriptLater(WebKitWebView* view, const std::string& script) {
  webkit_web_view_evaluate_javascript(view, script.c_str(), gssize(script.size()), nullptr, nullptr, nullptr, nullptr,
                                      nullptr);
}

std::string ScriptReference(const std::string& name) {
  static const char* const reserved[] = {
      "break", "case", "catch", "class", "const", "continue", "debugger", "default", "delete", "do", "else",
      "enum", "export", "extends", "false", "finally", "for", "function", "if", "import", "in", "instanceof",
      "new", "null", "return", "super", "switch", "this", "throw", "true", "try", "typeof", "var", "void",
      "while", "with", "yield", "let", "static", "await", "implements", "interface", "package", "private",
      "protected", "public", "arguments", "eval", "undefined", "NaN", "Infinity"};
  bool identifier = !name.empty() && !(name[0] >= '0' && name[0] <= '9');
  for (char c : name) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$')) {
      identifier = false;
      break;
    }
  }
  for (const char* r : reserved)
    if (name == r) identifier = false;
  return identifier ? name : "window[" + JsonString(name) + "]";
}

bool ScriptLiteral(const VARIANT& v, std::string* out) {
  switch (v.vt) {
    case VT_EMPTY:
      *out = "undefined";
      return true;
    case VT_NULL:
      *out = "null";
      return true;
    case VT_BSTR:
      *out = JsonString(v.bstrVal);
      return true;
    case VT_I4:
    case VT_INT:
      *out = std::to_string(v.lVal);
      return true;
    case VT_UINT:
      *out = std::to_string(v.uintVal);
      return true;
    case VT_R8:
      *out = std::isnan(v.dblVal) ? "NaN"
             : std::isinf(v.dblVal) ? (v.dblVal > 0 ? "Infinity" : "-Infinity")
                                    : NumberText(v.dblVal);
      return true;
    case VT_BOOL:
      *out = v.boolVal ? "true" : "false";
      return true;
    case VT_BOOL | VT_BYREF:
      if (!v.pboolVal) return false;
      *out = *v.pboolVal ? "true" : "false";
      return true;
    default:
      return false;
  }
}

std::string JsonString(std::string_view utf8) {
  gchar* valid = g_utf8_make_valid(utf8.data(), gssize(utf8.size()));
  std::string out = "\"";
  for (const char* p = valid; *p; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else if (c == 0xE2 && static_cast<unsigned char>(p[1]) == 0x80 &&
                   (static_cast<unsigned char>(p[2]) == 0xA8 || static_cast<unsigned char>(p[2]) == 0xA9)) {
          out += static_cast<unsigned char>(p[2]) == 0xA8 ? "\\u2028" : "\\u2029";  // line ends in older script
          p += 2;
        } else {
          out += char(c);
        }
    }
  }
  g_free(valid);
  return out + "\"";
}

bool IsWebAddress(const char* uri) {
  const char* scheme = uri ? g_uri_peek_scheme(uri) : nullptr;
  return scheme && (std::string(scheme) == "http" || std::string(scheme) == "https");
}

}  // namespace webhost
