#pragma once
// The engine side of the browser host, shared by every CWebBrowser of the
// process: one web context, the bridge that lets page script call the host's
// external object, the host's user script and style sheet, and JavaScript
// evaluation with a waited-for answer.
//
// How page script reaches the host. Every document (top and frames) gets a
// user script at document start that defines window.external as a proxy.
// Reading a member asks the host, synchronously, for the member's id
// (GetExternal, then GetIDsOfNames); an unknown name reads as undefined, so
// calling it is a TypeError. Calling the member sends the arguments with
// their script types (string, integer, other number, boolean, null,
// undefined) and waits for Invoke's answer. The engine has no synchronous
// page-to-host call of its own; the bridge uses a synchronous request to the
// "client-host" scheme, which the host answers on the UI thread while the
// page's script waits. Where the page forbids that request (a content
// security policy without it), calls fall back to the engine's script
// message handler: every member name then reads as a function, the call
// returns undefined at once and reaches the host a moment later; unknown
// names are dropped by the host.
//
// UI thread only.
#include <string>
#include <string_view>

#include "platform/dispatch.h"

typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitWebContext WebKitWebContext;
class CWebBrowser;

namespace webhost {

WebKitWebContext* SharedContext();

void Register(WebKitWebView* view, CWebBrowser* browser);
void Forget(WebKitWebView* view);
CWebBrowser* BrowserOf(WebKitWebView* view);

// Installs or removes the host script (window.external) and the style sheet
// that takes the document scroll bars away, in every frame.
void ApplyHostContent(WebKitWebView* view, bool hostScript, bool noScrollBars, bool* scriptInstalled,
                      bool* noScrollInstalled);

// Evaluates `script` in the top document's page world and waits, running
// the main loop, up to timeoutMs for the value. False on a script exception
// or timeout (`error` says which).
bool EvaluateScript(WebKitWebView* view, const std::string& script, int timeoutMs, fw::VARIANT* result,
                    std::string* error);
// Evaluates without waiting.
void EvaluateScriptLater(WebKitWebView* view, const std::string& script);

// `name` as a global reference in script: the bare name when it is an
// identifier (so let and const globals are found), else a window property.
std::string ScriptReference(const std::string& name);
// A script literal for a value; false for types script cannot receive.
bool ScriptLiteral(const fw::VARIANT& value, std::string* out);
std::string JsonString(std::string_view utf8);
// http:// or https://
bool IsWebAddress(const char* uri);

}  // namespace webhost
