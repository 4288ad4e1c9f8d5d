#pragma once
// The user script that defines window.external in every document of a
// browser (see ui/webhost.h for how it reaches the host).
#include <string>

namespace webhost {

// The script's source. `token` empty: calls use only the synchronous
// request, so a document whose policy forbids it gets no host. Otherwise
// (the top document only) such a document falls back to script messages,
// which carry the token: the engine does not say which frame sent a
// message, and no other frame can read the token.
std::string HostScriptSource(const std::string& token);

// The frames' link report script: a link to an address containing `marker`
// that a frame follows (a click, by the user or by script, on a link in the
// document) is reported to the host synchronously, before the engine asks
// about the navigation. The top document reports nothing: the host sees its
// own loads.
std::string LinkReportScriptSource(const std::string& marker);

}  // namespace webhost
