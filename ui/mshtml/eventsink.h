#pragma once
// The control's DWebBrowserEvents2, turned into the shared ControlEvents.
// Each document whose address the control reports gets its own host UI
// handler then, bound to that address (the host object's scope).
#include <memory>

#include "ui/mshtml/shared.h"

#include <exdisp.h>

namespace mshtml {

// COM objects are freed by their own Release, never through an interface
// pointer, so the interfaces' destructors need not be virtual.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class EventSink final : public IDispatch {
 public:
  static EventSink* New(std::weak_ptr<Shared> shared) { return new EventSink(std::move(shared)); }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override;
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override;
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                                   UINT*) override;

 private:
  explicit EventSink(std::weak_ptr<Shared> shared) : m_shared(std::move(shared)) {}
  ~EventSink() = default;
  void HookDocument(IDispatch* browser, const std::string& url);

  ULONG m_refs = 1;
  std::weak_ptr<Shared> m_shared;
};

#pragma GCC diagnostic pop

}  // namespace mshtml
