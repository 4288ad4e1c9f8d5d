#include "game/clientcall.h"

#include <atomic>
#include <cstring>

#include "game/gamedialog.h"

using namespace fw;

HRESULT ClientCall::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (riid == IID_IUnknown || riid == IID_IDispatch) {
    *ppv = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  return E_NOINTERFACE;
}

ULONG ClientCall::AddRef() {
  return ULONG(std::atomic_ref<LONG>(m_lRef).fetch_add(1) + 1);
}

ULONG ClientCall::Release() {
  std::atomic_ref<LONG> ref(m_lRef);
  LONG count = ref.load();
  while (count > 0 && !ref.compare_exchange_weak(count, count - 1)) {
  }
  return ULONG(count > 0 ? count - 1 : count);
}

HRESULT GameDialogCallback::GetIDsOfNames(REFIID, const char* const* names, UINT count, LCID, DISPID* ids) {
  if (!names || count < 1 || !names[0] || !ids) return E_NOTIMPL;
  if (std::strcmp(names[0], "JsCallClient") != 0) return E_NOTIMPL;
  ids[0] = kJsCallClient;
  return S_OK;
}

HRESULT GameDialogCallback::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                                   UINT*) {
  if (id != kJsCallClient) return S_OK;
  if (CGameDialog* dialog = m_finder ? m_finder() : nullptr) dialog->OnJsCallClient(params);
  return S_OK;
}
