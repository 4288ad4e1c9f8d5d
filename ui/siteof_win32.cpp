// Sites read by the system's own URI parser (urlmon's IUri), whose domain
// is the registrable one by the system's list of suffixes.
#include "ui/siteof.h"

#include "platform/win32/wide.h"
#include "platform/win32/winapi.h"
#include "ui/webaddress.h"

#include <urlmon.h>

namespace site {

namespace {

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

// One of IUri's string properties; empty when it has none.
template <class Getter>
std::string Property(IUri* uri, Getter get) {
  BSTR value = nullptr;
  std::string out;
  if ((uri->*get)(&value) == S_OK && value) out = fw::win32::Narrow(std::wstring_view(value, SysStringLen(value)));
  SysFreeString(value);
  return out;
}

}  // namespace

std::optional<Site> SiteOf(std::string_view address) {
  if (!IsWebAddress(address)) return std::nullopt;
  IUri* uri = nullptr;
  if (FAILED(CreateUri(fw::win32::Widen(address).c_str(), Uri_CREATE_CANONICALIZE, 0, &uri)) || !uri)
    return std::nullopt;
  const std::string scheme = Lower(Property(uri, &IUri::GetSchemeName));
  const std::string host = Lower(Property(uri, &IUri::GetHost));
  DWORD type = Uri_HOST_UNKNOWN;
  uri->GetHostType(&type);
  // IP addresses and names without a known suffix have no domain: the host
  // is its own site.
  const std::string domain = type == Uri_HOST_DNS ? Lower(Property(uri, &IUri::GetDomain)) : std::string();
  uri->Release();
  if (host.empty()) return std::nullopt;
  return Site(scheme, domain.empty() ? host : domain);
}

}  // namespace site
