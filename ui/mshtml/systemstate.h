#pragma once
// What the system keeps for every browser control of a user: the document
// mode it gives this executable, and the URL cache.
#include <string>

namespace mshtml {

// IE11 edge mode: documents follow the standards whatever their DOCTYPE or
// X-UA-Compatible say, as a web engine would (without it the control shows
// every page as IE7 would).
inline constexpr unsigned long kBrowserEmulation = 11001;

// Sets the value named after the executable's file name under
// HKCU\Software\Microsoft\Internet Explorer\Main\FeatureControl\FEATURE_BROWSER_EMULATION
// to kBrowserEmulation. The control reads it when the process makes its
// first one. False, with why, when the registry refuses.
bool SetBrowserEmulation(std::string* why);

// Deletes every entry of the user's URL cache but cookies. False, with why,
// when the cache cannot be read; entries in use may stay.
bool ClearUrlCache(std::string* why);

}  // namespace mshtml
