#pragma once
// The engine side of the browser host, shared by every CWebBrowser of the
// process: one web context, the bridge that lets page script call the host
// object, and the host's user script and style sheet.
//
// How page script reaches the host. Every document (top and frames) gets a
// user script at document start that defines window.external as a proxy.
// Reading a member asks the host, synchronously, whether its host object
// has that name; an unknown name reads as undefined, so calling it is a
// TypeError. Calling the member sends the arguments with their script types
// (string, integer, other number, boolean, null, undefined) and waits for
// the host function's value. The engine has no synchronous page-to-host
// call of its own; the bridge uses a synchronous request to the
// "client-host" scheme, which the host answers on the UI thread while the
// page's script waits. Where the page forbids that request (a content
// security policy without it), calls of the top document fall back to the
// engine's script message handler: every member name then reads as a
// function, the call returns undefined at once and reaches the host a
// moment later; unknown names are dropped by the host.
//
// Scope: the host answers documents of the sites its owner anchored it to
// (CWebBrowser::SetHostObject) while the top document is of them too; every
// other document, and every document of a browser without a host object,
// gets one empty refusal and sees no member at all. Requests are read up to
// a limit and decoded off the engine (ui/hostrequest.h).
//
// Link reports: a browser that watches navigations (WatchNavigations) has a
// second script in every frame that, when a link to a watched address is
// followed, tells the host first (POST client-host://host/follow, the
// address as body). Only reports from documents of the top document's site
// are taken.
//
// UI thread only.
#include <string>

typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitWebContext WebKitWebContext;
class CWebBrowser;

namespace webhost {

WebKitWebContext* SharedContext();

// Installs the host script and its message handler in `browser`'s view;
// they stay for its life. The browser answers through CallHost.
void InstallHostScript(CWebBrowser* browser);
// Stops delivering script messages to `browser` (before it goes).
void UninstallHostScript(CWebBrowser* browser);
// Adds or removes the style sheet that takes the document scroll bars away,
// in every frame.
void SetNoScrollSheet(WebKitWebView* view, bool installed);
// Frames report links they follow to addresses containing `marker` from the
// next document on; null stops the reports.
void SetLinkReports(WebKitWebView* view, const std::string* marker);

}  // namespace webhost
