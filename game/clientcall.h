#pragma once
// The object page script sees as window.external in the game page. Its one
// method, JsCallClient, acts on the current game window by a code.
#include <functional>

#include "platform/dispatch.h"

class CGameDialog;

// A script-callable object that counts references but is freed only by its
// owner: the browser's unbalanced AddRef and Release calls are harmless.
class ClientCall : public fw::IDispatch {
 public:
  ClientCall() = default;
  virtual ~ClientCall() = default;
  ClientCall(const ClientCall&) = delete;
  ClientCall& operator=(const ClientCall&) = delete;

  fw::HRESULT QueryInterface(fw::REFIID riid, void** ppv) override;
  fw::ULONG AddRef() override;
  fw::ULONG Release() override;  // never below 0, never frees
  fw::HRESULT GetTypeInfoCount(fw::UINT*) override { return fw::E_NOTIMPL; }
  fw::HRESULT GetTypeInfo(fw::UINT, fw::LCID, void**) override { return fw::E_NOTIMPL; }
  fw::HRESULT GetIDsOfNames(fw::REFIID, const char* const*, fw::UINT, fw::LCID, fw::DISPID*) override {
    return fw::E_NOTIMPL;
  }
  fw::HRESULT Invoke(fw::DISPID, fw::REFIID, fw::LCID, fw::WORD, fw::DISPPARAMS*, fw::VARIANT*, fw::EXCEPINFO*,
                     fw::UINT*) override {
    return fw::E_NOTIMPL;
  }

  fw::LONG GetRefCount() const { return m_lRef; }

 private:
  fw::LONG m_lRef = 1;
};

class GameDialogCallback : public ClientCall {
 public:
  static constexpr fw::DISPID kJsCallClient = 100;
  using WindowFinder = std::function<CGameDialog*()>;

  explicit GameDialogCallback(WindowFinder finder) : m_finder(std::move(finder)) {}

  // Knows "JsCallClient" (case-sensitive) only.
  fw::HRESULT GetIDsOfNames(fw::REFIID riid, const char* const* names, fw::UINT count, fw::LCID lcid,
                            fw::DISPID* ids) override;
  // Hands JsCallClient's arguments to the current game window; tells the
  // script nothing, whatever happens.
  fw::HRESULT Invoke(fw::DISPID id, fw::REFIID riid, fw::LCID lcid, fw::WORD flags, fw::DISPPARAMS* params,
                     fw::VARIANT* result, fw::EXCEPINFO* excepInfo, fw::UINT* argErr) override;

 private:
  WindowFinder m_finder;
};
