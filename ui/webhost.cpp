/*
 * Answers page script's calls to the host object. SharedContext registers the request scheme once
 * for the process, and InstallHostScript gives a browser's content manager the injected script and
 * a message listener. A synchronous call arrives in OnHostRequest, which finds the browser from
 * the view, reads the JSON body and either answers a name query or passes the call to CallHost. A
 * posted call arrives in OnScriptMessage, which sends nothing back. The listener holds a bare
 * browser pointer, so UninstallHostScript has to run before that browser goes away.
 */
#include "ui/webhost.h"

#include <jsc/jsc.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ui/webbrowser.h"
#include "ui/webdata.h"
#include "ui/webscript.h"

namespace webhost {

namespace {

// The injected script spells this scheme out in its request address, so the two must change
// together.
constexpr const char* kHostScheme = "client-host";
// Must equal the property the script reads from messageHandlers and the detail in the signal name
// that InstallHostScript connects.
constexpr const char* kMessageHandler = "clientExternal";

// Values cross the bridge as [tag, value]: s string, i 32-bit integer,
// d other number (-0, NaN and the infinities as text), b boolean, n null,
// u undefined, o anything else (arrives as undefined).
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
  // true (a host function), undefined (no such name) or null (no
  // synchronous host: the fallback takes every name).
  function lookup(name) {
    try {
      return host('has', {name: name}).known === true ? true : undefined;
    } catch (e) {
      return post ? null : undefined;
    }
  }
  function member(name, sync) {
    return function () {
      var args = [];
      for (var i = 0; i < arguments.length; i++) args.push(encode(arguments[i]));
      if (sync === null) {
        apply(post, fallback, [{name: name, args: args}]);
        return undefined;
      }
      var r = host('call', {name: name, args: args});
      if (typeof r.error === 'string') throw new Error(r.error);
      return decode(r.result);
    };
  }
  var external = new Proxy(Object.create(null), {
    get: function (t, name) {
      if (typeof name !== 'string') return undefined;
      var sync = lookup(name);
      return sync === undefined ? undefined : member(name, sync);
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

// The script copies the request and JSON functions at document start, so a page that replaces them
// later does not alter the bridge. A window property under a registered symbol marks the work as
// done, and a second run in the same window returns at once.
WebKitUserScript* HostScript() {
  static WebKitUserScript* script =
      webkit_user_script_new(kHostScript, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                             nullptr, nullptr);
  return script;
}

// One sheet object is kept because removal goes by the object that was added; a fresh one built
// for the removal would leave the old sheet in force.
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

std::string StringOf(JSCValue* value) {
  g_autofree char* s = jsc_value_to_string(value);
  return s ? s : "";
}

// A script array of tagged values, in script order.
std::vector<ScriptValue> ArgumentsOf(JSCValue* array) {
  std::vector<ScriptValue> args;
  // Missing or non-array arguments count as none, and the call still goes ahead.
  if (!array || !jsc_value_is_array(array)) return args;
  g_autoptr(JSCValue) lengthValue = jsc_value_object_get_property(array, "length");
  const int count = jsc_value_to_int32(lengthValue);
  for (int k = 0; k < count; ++k) {
    g_autoptr(JSCValue) item = jsc_value_object_get_property_at_index(array, guint(k));
    args.push_back(webscript::FromTagged(item));
  }
  return args;
}

void FinishJson(WebKitURISchemeRequest* request, const std::string& json) {
  const gsize size = json.size();
  // The stream can be read after this function has returned and `json` is gone, so it gets its own
  // copy, which g_free releases.
  g_autoptr(GInputStream) stream =
      g_memory_input_stream_new_from_data(g_memdup2(json.data(), size), gssize(size), g_free);
  g_autoptr(WebKitURISchemeResponse) response = webkit_uri_scheme_response_new(stream, gint64(size));
  webkit_uri_scheme_response_set_content_type(response, "application/json");
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // Any page of our browsers may call its host, frames of other origins too.
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", "*");
  // The answer reflects the host object at this moment; a stored one could be out of date at the
  // next query.
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
}

// In the page a failed request makes the synchronous send throw. The script's name lookup catches
// that and turns to the message handler if there is one; a member call lets the error reach the
// page.
void FinishError(WebKitURISchemeRequest* request, const std::string& why) {
  g_autoptr(GError) error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED, why.c_str());
  webkit_uri_scheme_request_finish_error(request, error);
}

// The request body, or nothing with the reason in `why`.
bool ReadBody(WebKitURISchemeRequest* request, std::string* body, std::string* why) {
  g_autoptr(GInputStream) in = webkit_uri_scheme_request_get_http_body(request);
  if (!in) {
    *why = "host call without a body";
    return false;
  }
  char buf[4096];
  for (;;) {
    g_autoptr(GError) error = nullptr;
    // Below 0 is an error, 0 the end, otherwise a byte count that may be short of the buffer: 5000
    // bytes can come as 4096, then 904, then 0.
    const gssize n = g_input_stream_read(in, buf, sizeof buf, nullptr, &error);
    if (n < 0) {
      *why = std::string("host call body unreadable: ") + (error ? error->message : "no reason given");
      return false;
    }
    if (n == 0) return true;
    body->append(buf, size_t(n));
  }
}

// A synchronous call from the host script: POST client-host://host/has with
// {"name": n} answers {"known": bool}; POST .../call with {"name": n,
// "args": [...]} answers {"result": tagged} or {"error": text}.
void OnHostRequest(WebKitURISchemeRequest* request, gpointer) {
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  CWebBrowser* browser = view ? CWebBrowser::FromView(view) : nullptr;
  // The page's script stands still until the request is finished, so each way out of this function
  // has to finish it, exactly once.
  if (!method || std::string_view(method) != "POST") {
    FinishError(request, "host calls are POST requests");
    return;
  }
  if (!browser) {
    FinishError(request, "host call from a view without a browser");
    return;
  }
  const char* pathText = webkit_uri_scheme_request_get_path(request);
  const std::string path = pathText ? pathText : "";
  std::string body, why;
  if (!ReadBody(request, &body, &why)) {
    FinishError(request, why);
    return;
  }
  g_autoptr(JSCValue) message = jsc_value_new_from_json(JsonContext(), body.c_str());
  if (!message || !jsc_value_is_object(message)) {
    FinishError(request, "host call body is not a JSON object");
    return;
  }
  g_autoptr(JSCValue) nameValue = jsc_value_object_get_property(message, "name");
  if (!jsc_value_is_string(nameValue)) {
    FinishError(request, "host call without a name");
    return;
  }
  const std::string name = StringOf(nameValue);
  if (path == "/has") {
    const bool known = browser->GetHostObject().contains(name);
    FinishJson(request, known ? "{\"known\":true}" : "{\"known\":false}");
  } else if (path == "/call") {
    // A page call foo(5, "x") on the external object arrives here as [["i",5],["s","x"]].
    g_autoptr(JSCValue) argArray = jsc_value_object_get_property(message, "args");
    const std::optional<ScriptValue> result = browser->CallHost(name, ArgumentsOf(argArray), true);
    // An empty result becomes an error text, which the script throws as an Error. A name can pass
    // the "/has" query and still fail here, because the two are separate requests.
    FinishJson(request, result ? "{\"result\":" + webscript::ToTagged(*result) + "}"
                               : "{\"error\":" + webscript::JsonString("window.external." + name + " is gone") + "}");
  } else {
    FinishError(request, "unknown host call " + path);
  }
}

// The fallback route: {name, args} posted by the host script, no answer.
void OnScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* browser = static_cast<CWebBrowser*>(data);
  JSCValue* message = webkit_javascript_result_get_js_value(result);
  // Malformed messages are dropped silently: the script has already returned undefined to the
  // page, so nobody waits for an error.
  if (!message || !jsc_value_is_object(message)) return;
  g_autoptr(JSCValue) nameValue = jsc_value_object_get_property(message, "name");
  if (!jsc_value_is_string(nameValue)) return;
  g_autoptr(JSCValue) argArray = jsc_value_object_get_property(message, "args");
  browser->CallHost(StringOf(nameValue), ArgumentsOf(argArray), false);  // unknown names do nothing
}

}  // namespace

WebKitWebContext* SharedContext() {
  // The initializer runs once and registers the scheme before a caller receives the context, so a
  // view created with it already has the bridge.
  static WebKitWebContext* context = [] {
    WebKitWebContext* c = webdata::MakeContext();
    webkit_web_context_register_uri_scheme(c, kHostScheme, OnHostRequest, nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(c);
    // Reachable from pages of any origin, https ones included.
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kHostScheme);
    // Without this, requests from https pages would count as mixed content and be blocked.
    webkit_security_manager_register_uri_scheme_as_secure(security, kHostScheme);
    return c;
  }();
  return context;
}

void InstallHostScript(CWebBrowser* browser) {
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(browser->GetWebView());
  // Connected before the handler is registered, so that no message can arrive without a listener.
  g_signal_connect(content, "script-message-received::clientExternal", G_CALLBACK(OnScriptMessage), browser);
  webkit_user_content_manager_register_script_message_handler(content, kMessageHandler);
  webkit_user_content_manager_add_script(content, HostScript());
}

void UninstallHostScript(CWebBrowser* browser) {
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(browser->GetWebView());
  // Handlers are matched by their data pointer, so this must be the same browser that
  // InstallHostScript was given, with its view still alive.
  g_signal_handlers_disconnect_by_data(content, browser);
}

void SetNoScrollSheet(WebKitWebView* view, bool installed) {
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
  if (installed)
    webkit_user_content_manager_add_style_sheet(content, NoScrollSheet());
  else
    webkit_user_content_manager_remove_style_sheet(content, NoScrollSheet());
}

bool IsWebAddress(const char* uri) {
  const char* scheme = uri ? g_uri_peek_scheme(uri) : nullptr;
  return scheme && (std::string_view(scheme) == "http" || std::string_view(scheme) == "https");
}

}  // namespace webhost
