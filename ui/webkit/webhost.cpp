#include "ui/webkit/webhost.h"

#include <jsc/jsc.h>
#include <webkit2/webkit2.h>

#include <sys/random.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>

#include "ui/hostrequest.h"
#include "ui/webkit/hostscript.h"
#include "ui/site.h"
#include "ui/webkit/webdata.h"
#include "ui/webkit/webkitbrowser.h"

namespace webhost {

namespace {

constexpr const char* kHostScheme = "client-host";
constexpr const char* kMessageHandler = "clientExternal";

// Takes the document's own scroll bars away; the page cannot be scrolled by
// the user (script still can).
const char kNoScrollSheet[] = "html, body { overflow: hidden !important; }";

// Every frame's script: synchronous requests only. The top document gets its
// own, with the browser's token for the fallback, first (user scripts run in
// the order they were added, and the first one defines window.external).
WebKitUserScript* FrameScript() {
  static WebKitUserScript* script =
      webkit_user_script_new(HostScriptSource("").c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  return script;
}

WebKitUserStyleSheet* NoScrollSheet() {
  static WebKitUserStyleSheet* sheet = webkit_user_style_sheet_new(
      kNoScrollSheet, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES, WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
  return sheet;
}

constexpr const char* kTokenKey = "client-host-token";
constexpr const char* kLinkReportKey = "client-host-link-reports";

// 128 random bits from the kernel as hex, or "" (then the top document has
// no fallback either) when it has none to give.
std::string NewToken() {
  unsigned char bytes[16];
  if (getrandom(bytes, sizeof bytes, 0) != ssize_t(sizeof bytes)) {
    std::fprintf(stderr, "host bridge: no random token, so no script-message fallback\n");
    return "";
  }
  static const char kHex[] = "0123456789abcdef";
  std::string token;
  for (unsigned char b : bytes) {
    token += kHex[b >> 4];
    token += kHex[b & 15];
  }
  return token;
}

// HTTP answers of the bridge (see ui/hostscript.cpp).
constexpr int kAnswered = 200;
constexpr int kNoted = 204;
constexpr int kRefusedContent = 400;
constexpr int kNoHostHere = 403;

// Finishes a host request. `origin` is the requesting document's origin,
// the only one allowed to read the answer.
void Finish(WebKitURISchemeRequest* request, int status, const std::string& json, const std::string& origin) {
  const gsize size = json.size();
  g_autoptr(GInputStream) stream =
      g_memory_input_stream_new_from_data(g_memdup2(json.data(), size), gssize(size), g_free);
  g_autoptr(WebKitURISchemeResponse) response = webkit_uri_scheme_response_new(stream, gint64(size));
  webkit_uri_scheme_response_set_status(response, guint(status), nullptr);
  webkit_uri_scheme_response_set_content_type(response, "application/json");
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  if (!origin.empty()) soup_message_headers_append(headers, "Access-Control-Allow-Origin", origin.c_str());
  soup_message_headers_append(headers, "Vary", "Origin");
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
}

void FinishError(WebKitURISchemeRequest* request, const std::string& why) {
  g_autoptr(GError) error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED, why.c_str());
  webkit_uri_scheme_request_finish_error(request, error);
}

// At most kMaxRequestBytes of the request body: reading stops one byte past
// the limit, and the request is refused. Nothing, with the reason in `why`,
// when it is larger or unreadable.
bool ReadBody(WebKitURISchemeRequest* request, std::string* body, std::string* why) {
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  if (headers && soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH &&
      soup_message_headers_get_content_length(headers) > goffset(hostrequest::kMaxRequestBytes)) {
    *why = hostrequest::TooLargeReason();
    return false;
  }
  g_autoptr(GInputStream) in = webkit_uri_scheme_request_get_http_body(request);
  if (!in) return true;  // no body: empty
  char buf[16384];
  while (body->size() <= hostrequest::kMaxRequestBytes) {
    const gsize want = std::min(sizeof buf, hostrequest::kMaxRequestBytes + 1 - body->size());
    g_autoptr(GError) error = nullptr;
    const gssize n = g_input_stream_read(in, buf, want, nullptr, &error);
    if (n < 0) {
      *why = std::string("host call body unreadable: ") + (error ? error->message : "no reason given");
      return false;
    }
    if (n == 0) return true;
    body->append(buf, size_t(n));
  }
  *why = hostrequest::TooLargeReason();
  return false;
}

// The origin of the document that sent a host request, as the engine states
// it ("" when it does not).
std::string OriginOf(WebKitURISchemeRequest* request) {
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* origin = headers ? soup_message_headers_get_one(headers, "Origin") : nullptr;
  return origin ? origin : "";
}

// Runs a decoded request on `browser` while the page waits; the answer's JSON.
std::string Answer(CWebBrowser* browser, const hostrequest::Request& call) {
  if (call.kind == hostrequest::Kind::kHas) return hostrequest::KnownAnswer(browser->GetHostObject().contains(call.name));
  const std::optional<ScriptValue> result = browser->CallHost(call.name, call.args, true);
  return result ? hostrequest::ResultAnswer(*result)
                : hostrequest::ErrorAnswer("window.external." + call.name + " is gone");
}

// A frame's link report: the address is the whole body. Only documents of
// the top document's site are heard, and only by a browser that watches.
void OnLinkReport(WebKitURISchemeRequest* request, CWebBrowser* browser, const std::string& origin) {
  std::string body, why;
  if (!browser->WatchesNavigations() || !site::SameSite(origin, browser->GetLocationURL())) {
    Finish(request, kNoHostHere, "", origin);
  } else if (!ReadBody(request, &body, &why)) {
    Finish(request, kRefusedContent, hostrequest::ErrorAnswer(why), origin);
  } else {
    browser->OnFrameFollows(body);
    Finish(request, kNoted, "", origin);
  }
}

// A synchronous call from the host script (the protocol: ui/hostrequest.h).
// A browser without a host object (the launcher's page areas) and documents
// outside its scope get one empty refusal; nothing of theirs is read.
void OnHostRequest(WebKitURISchemeRequest* request, gpointer) {
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  CWebBrowser* browser = view ? webkit::BrowserOf(view) : nullptr;
  if (!method || std::string_view(method) != "POST") {
    FinishError(request, "host calls are POST requests");
    return;
  }
  if (!browser) {
    FinishError(request, "host call from a view without a browser");
    return;
  }
  const std::string origin = OriginOf(request);
  const char* pathText = webkit_uri_scheme_request_get_path(request);
  const std::string_view path = pathText ? pathText : "";
  if (path == "/follow") {
    OnLinkReport(request, browser, origin);
    return;
  }
  if (!browser->MayCallHost(origin)) {
    Finish(request, kNoHostHere, "", origin);
    return;
  }
  std::string body, why;
  if (!ReadBody(request, &body, &why)) {
    Finish(request, kRefusedContent, hostrequest::ErrorAnswer(why), origin);
    return;
  }
  const hostrequest::Decoded decoded = hostrequest::Decode(path, body);
  if (!decoded.request) {
    Finish(request, kRefusedContent, hostrequest::ErrorAnswer(decoded.error), origin);
    return;
  }
  Finish(request, kAnswered, Answer(browser, *decoded.request), origin);
}

// The fallback route: the top document's token followed by the call's JSON,
// no answer. Messages without the token come from elsewhere and are dropped,
// as are calls the host refuses and those of a top document out of scope.
void OnScriptMessage(WebKitUserContentManager* content, WebKitJavascriptResult* result, gpointer data) {
  auto* browser = static_cast<CWebBrowser*>(data);
  const char* token = static_cast<const char*>(g_object_get_data(G_OBJECT(content), kTokenKey));
  JSCValue* message = webkit_javascript_result_get_js_value(result);
  if (!token || !message || !jsc_value_is_string(message) || !browser->MayCallHost(browser->GetLocationURL()))
    return;
  // The length in UTF-16 units, before any conversion: UTF-8 takes no fewer bytes.
  g_autoptr(JSCValue) lengthValue = jsc_value_object_get_property(message, "length");
  const double length = jsc_value_to_double(lengthValue);
  const std::string_view expected = token;
  if (!(length <= double(expected.size() + hostrequest::kMaxRequestBytes))) return;
  g_autoptr(GBytes) bytes = jsc_value_to_string_as_bytes(message);
  gsize size = 0;
  const char* text = bytes ? static_cast<const char*>(g_bytes_get_data(bytes, &size)) : nullptr;
  const std::string_view whole = text ? std::string_view(text, size) : std::string_view();
  if (!whole.starts_with(expected)) return;
  const hostrequest::Decoded decoded = hostrequest::Decode("/call", whole.substr(expected.size()));
  if (decoded.request) browser->CallHost(decoded.request->name, decoded.request->args, false);  // unknown names do nothing
}

}  // namespace

WebKitWebContext* SharedContext() {
  static WebKitWebContext* context = [] {
    WebKitWebContext* c = webdata::MakeContext();
    webkit_web_context_register_uri_scheme(c, kHostScheme, OnHostRequest, nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(c);
    // Reachable from pages of any origin, https ones included; the handler
    // answers only the documents in scope (CWebBrowser::MayCallHost).
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kHostScheme);
    webkit_security_manager_register_uri_scheme_as_secure(security, kHostScheme);
    return c;
  }();
  return context;
}

void InstallHostScript(CWebBrowser* browser) {
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(webkit::ViewOf(*browser));
  const std::string token = NewToken();
  g_autoptr(WebKitUserScript) top =
      webkit_user_script_new(HostScriptSource(token).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  if (!token.empty()) g_object_set_data_full(G_OBJECT(content), kTokenKey, g_strdup(token.c_str()), g_free);
  g_signal_connect(content, "script-message-received::clientExternal", G_CALLBACK(OnScriptMessage), browser);
  webkit_user_content_manager_register_script_message_handler(content, kMessageHandler);
  webkit_user_content_manager_add_script(content, top);
  webkit_user_content_manager_add_script(content, FrameScript());
}

void UninstallHostScript(CWebBrowser* browser) {
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(webkit::ViewOf(*browser));
  g_signal_handlers_disconnect_by_data(content, browser);
}

void SetNoScrollSheet(WebKitWebView* view, bool installed) {
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
  if (installed)
    webkit_user_content_manager_add_style_sheet(content, NoScrollSheet());
  else
    webkit_user_content_manager_remove_style_sheet(content, NoScrollSheet());
}

void SetLinkReports(WebKitWebView* view, const std::string* marker) {
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
  if (auto* old = static_cast<WebKitUserScript*>(g_object_get_data(G_OBJECT(content), kLinkReportKey)))
    webkit_user_content_manager_remove_script(content, old);
  WebKitUserScript* script =
      marker ? webkit_user_script_new(LinkReportScriptSource(*marker).c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr)
             : nullptr;
  if (script) webkit_user_content_manager_add_script(content, script);
  g_object_set_data_full(G_OBJECT(content), kLinkReportKey, script,
                         reinterpret_cast<GDestroyNotify>(webkit_user_script_unref));
}

}  // namespace webhost
