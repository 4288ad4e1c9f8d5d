#pragma once
// window.external for one document: an IDispatch whose members are the
// host object's names, for as long as the document may call the host.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include <functional>

#include "ui/scriptvalue.h"

#include "platform/win32/winapi.h"

#include <oaidl.h>

namespace mshtml {

// What page script reaches, supplied by the browser's owner side.
struct HostLink {
  // Whether a document of `origin` (its address) may reach the host now.
  std::function<bool(std::string_view origin)> mayCall;
  std::function<bool(std::string_view name)> has;
  // Nothing when the name is gone by the time of the call.
  std::function<std::optional<ScriptValue>(std::string_view name, const std::vector<ScriptValue>& args)> call;
};

// COM objects are freed by their own Release, never through an interface
// pointer, so the interfaces' destructors need not be virtual.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
// Reference counted; freed by its last Release. It holds the link weakly:
// once the browser went, every name is unknown.
class HostDispatch final : public IDispatch {
 public:
  // `origin`: the address of the document this object was handed to; empty
  // when it is not known, and then no name is ever answered.
  static IDispatch* New(std::weak_ptr<const HostLink> link, std::string origin);

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override;
  // Only names the host object has, and only while this document may call:
  // otherwise DISP_E_UNKNOWNNAME, and the member reads as undefined.
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override;
  // A method call: the arguments decoded (ui/mshtml/variant.h), the host
  // function's value as the result. Refused arguments throw in script
  // (DISP_E_EXCEPTION with why).
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                   EXCEPINFO* exception, UINT* argError) override;

 private:
  HostDispatch(std::weak_ptr<const HostLink> link, std::string origin);
  ~HostDispatch() = default;

  ULONG m_refs = 1;
  std::weak_ptr<const HostLink> m_link;
  std::string m_origin;
  std::vector<std::string> m_names;  // DISPID n is m_names[n - 1]
};

#pragma GCC diagnostic pop

}  // namespace mshtml
