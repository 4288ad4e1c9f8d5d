/*
 * Lets page script call host functions by name through late binding. GetIDsOfNames turns a name
 * into a number, and Invoke turns the number back into the name, decodes the arguments, calls
 * through HostLink and converts the result. Numbers are positions in this object's m_names, which
 * only grows, so they stay valid for the object's life but mean nothing to another one. The right
 * to call is checked at both steps.
 */
#include "ui/mshtml/hostdispatch.h"

#include <algorithm>

#include "platform/win32/wide.h"
#include "ui/hostrequest.h"
#include "ui/mshtml/variant.h"

namespace mshtml {

namespace {

// Whoever receives the exception frees its two strings. Without a structure to fill, the plain
// error code is all that is returned.
HRESULT Throw(EXCEPINFO* exception, const std::string& why) {
  if (!exception) return E_INVALIDARG;
  *exception = EXCEPINFO{};
  exception->bstrSource = SysAllocString(L"window.external");
  const std::wstring text = fw::win32::Widen(why);
  exception->bstrDescription = SysAllocStringLen(text.data(), UINT(text.size()));
  exception->scode = E_INVALIDARG;
  return DISP_E_EXCEPTION;
}

}  // namespace

HostDispatch::HostDispatch(std::weak_ptr<const HostLink> link, std::string origin)
    : m_link(std::move(link)), m_origin(std::move(origin)) {}

IDispatch* HostDispatch::New(std::weak_ptr<const HostLink> link, std::string origin) {
  return new HostDispatch(std::move(link), std::move(origin));
}

HRESULT HostDispatch::QueryInterface(REFIID riid, void** out) {
  if (!out) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IDispatch) {
    *out = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

ULONG HostDispatch::AddRef() { return ++m_refs; }

ULONG HostDispatch::Release() {
  const ULONG left = --m_refs;
  if (left == 0) delete this;
  return left;
}

HRESULT HostDispatch::GetTypeInfoCount(UINT* count) {
  if (!count) return E_POINTER;
  *count = 0;
  return S_OK;
}

HRESULT HostDispatch::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
  if (info) *info = nullptr;
  return E_NOTIMPL;
}

HRESULT HostDispatch::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
  if (!names || !ids) return E_POINTER;
  if (count == 0) return S_OK;
  // Named parameters are not taken.
  for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
  const auto link = m_link.lock();
  if (!link || m_origin.empty() || !names[0]) return DISP_E_UNKNOWNNAME;
  const std::string name = fw::win32::Narrow(names[0]);
  // The length limit comes first, so an overlong name never reaches the host's functions. Script
  // can't tell a forbidden name from a missing one.
  if (name.size() > hostrequest::kMaxNameBytes || !link->mayCall(m_origin) || !link->has(name))
    return DISP_E_UNKNOWNNAME;
  // A name seen before keeps its number. The first name found gets 1, the next new one 2, and
  // asking for the first again gives 1. Counting starts at 1 because 0 is DISPID_VALUE, the
  // default member.
  auto it = std::find(m_names.begin(), m_names.end(), name);
  if (it == m_names.end()) it = m_names.insert(m_names.end(), name);
  ids[0] = DISPID(it - m_names.begin() + 1);
  // With parameter names in the request, ids[0] is valid but the rest stay DISPID_UNKNOWN, so the
  // whole lookup must report failure.
  return count == 1 ? S_OK : DISP_E_UNKNOWNNAME;
}

HRESULT HostDispatch::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                             EXCEPINFO* exception, UINT* argError) {
  if (argError) *argError = 0;
  // Guards the index below: with two names known, 1 and 2 pass, 0 and 3 do not.
  if (id < 1 || std::size_t(id) > m_names.size()) return DISP_E_MEMBERNOTFOUND;
  // A bit test, since script engines may combine the method and property-get flags in one call.
  if (!(flags & DISPATCH_METHOD)) return DISP_E_MEMBERNOTFOUND;  // members are called, not read
  if (!params) return E_INVALIDARG;
  const auto link = m_link.lock();
  // The scope may have changed since script looked the name up.
  if (!link || m_origin.empty() || !link->mayCall(m_origin)) return DISP_E_MEMBERNOTFOUND;
  const std::string& name = m_names[std::size_t(id) - 1];
  std::string why;
  const auto args = DecodeArguments(*params, &why);
  if (!args) return Throw(exception, why);
  const std::optional<ScriptValue> value = link->call(name, *args);
  // The host can drop a function after script looked it up; script then gets an exception.
  if (!value) return Throw(exception, "window.external." + name + " is gone");
  // A caller that wants no result passes null, and the value is dropped.
  if (result && !ToVariant(*value, result)) return E_OUTOFMEMORY;
  return S_OK;
}

}  // namespace mshtml
