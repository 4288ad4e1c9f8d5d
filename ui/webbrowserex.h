#pragma once
// A browser with a host-side UI controller: the host decides on the context
// menu, the border, the scroll bars and the object page script sees as
// window.external, for the top document and every frame, anew after every
// navigation.
#include "ui/webbrowser.h"

// The controller is an event sink of its browser (it only acts on
// NavigateComplete2, by hooking the new document) and the UI handler of the
// hooked documents. Its reference count only counts: it lives and dies with
// the CWebBrowserEx that holds it.
class CWebUIController : public fw::IDispatch, public IDocHostUIHandler {
 public:
  CWebUIController() = default;
  virtual ~CWebUIController() = default;
  CWebUIController(const CWebUIController&) = delete;
  CWebUIController& operator=(const CWebUIController&) = delete;

  // Disconnects from the browser held so far, then connects to `browser`
  // (null: stays disconnected). Returns the result of the connection.
  fw::HRESULT SetWebBrowser(IWebBrowser2* browser);
  // Not referenced: the owner keeps it alive while the browser lives.
  void SetExternal(fw::IDispatch* external) { m_external = external; }
  void Enable3DBorder(fw::BOOL show) { m_show3DBorder = show; }
  void EnableScrollBars(fw::BOOL show) { m_showScrollBars = show; }
  // Installs this controller as UI handler of the current document of
  // `browserDisp` (a browser object); failures leave the engine's defaults.
  void HookDocument(fw::IDispatch* browserDisp);

  IWebBrowser2* GetWebBrowser() const { return m_webBrowser; }
  fw::DWORD GetAdviseCookie() const { return m_adviseCookie; }
  fw::LONG GetRefCount() const { return m_refCount; }

  // IUnknown. DWebBrowserEvents2 and IDispatch give the event face;
  // IDocHostUIHandler and IUnknown the UI handler face.
  fw::HRESULT QueryInterface(fw::REFIID riid, void** ppv) override;
  fw::ULONG AddRef() override;
  fw::ULONG Release() override;  // never frees

  // IDispatch (events)
  fw::HRESULT GetTypeInfoCount(fw::UINT*) override { return fw::E_NOTIMPL; }
  fw::HRESULT GetTypeInfo(fw::UINT, fw::LCID, void**) override { return fw::E_NOTIMPL; }
  fw::HRESULT GetIDsOfNames(fw::REFIID, const char* const*, fw::UINT, fw::LCID, fw::DISPID*) override {
    return fw::E_NOTIMPL;
  }
  fw::HRESULT Invoke(fw::DISPID id, fw::REFIID riid, fw::LCID lcid, fw::WORD flags, fw::DISPPARAMS* params,
                     fw::VARIANT* result, fw::EXCEPINFO* excepInfo, fw::UINT* argErr) override;

  // IDocHostUIHandler
  fw::HRESULT ShowContextMenu(fw::DWORD id, const fw::Point* pt, fw::IUnknown* cmdTarget,
                              fw::IDispatch* object) override;
  fw::HRESULT GetHostInfo(DOCHOSTUIINFO* info) override;
  fw::HRESULT GetExternal(fw::IDispatch** external) override;

 private:
  fw::LONG m_refCount = 0;
  IWebBrowser2* m_webBrowser = nullptr;  // one reference held
  fw::IDispatch* m_external = nullptr;   // not referenced, not owned
  fw::DWORD m_adviseCookie = 0;
  fw::BOOL m_show3DBorder = 1;
  fw::BOOL m_showScrollBars = 1;
};

// Connects `sink` to the connection point `riid` of `source`.
fw::HRESULT AdviseSink(fw::IUnknown* source, fw::IUnknown* sink, fw::REFIID riid, fw::DWORD* cookie);
fw::HRESULT UnadviseSink(fw::IUnknown* source, fw::REFIID riid, fw::DWORD cookie);

class CWebBrowserEx : public CWebBrowser {
 public:
  CWebBrowserEx() = default;
  ~CWebBrowserEx() override;

  // After Create only (false before). Takes the 3-D border away always and
  // the scroll bars when `allowScrollBars` is false, then connects the
  // controller; pages loaded from now on get the host behaviour.
  fw::BOOL AttachUIController(fw::BOOL allowScrollBars);
  // The object page script reaches as window.external (null: none).
  void SetExternal(fw::IDispatch* external) { m_uiController.SetExternal(external); }
  void DetachUIController() { m_uiController.SetWebBrowser(nullptr); }

  CWebUIController& GetUIController() { return m_uiController; }

 private:
  CWebUIController m_uiController;
};
