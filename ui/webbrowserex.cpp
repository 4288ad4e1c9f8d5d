/*
 * Connects a host-side controller to a browser control, as sink of its events and as UI handler of
 * its documents. AttachUIController sets the display options, subscribes through SetWebBrowser and
 * hooks the document already shown; later NavigateComplete2 events reach Invoke, which hooks the
 * document of the browser object passed with the event. Hooked documents then ask the controller
 * about menu, border, scroll bars and external object. The destructor ends the subscription and
 * withdraws the handler.
 */
#include "ui/webbrowserex.h"

using namespace fw;

namespace {

// The connection point `riid` of `source`, with a reference for the caller.
HRESULT FindConnectionPoint(IUnknown* source, REFIID riid, IConnectionPoint** point) {
  if (!source) return E_POINTER;
  IConnectionPointContainer* container = nullptr;
  HRESULT hr = source->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container));
  if (FAILED(hr)) return hr;
  hr = container->FindConnectionPoint(riid, point);
  // The point found carries its own reference, so the container can go whether or not the search
  // succeeded.
  container->Release();
  return hr;
}

}  // namespace

HRESULT AdviseSink(IUnknown* source, IUnknown* sink, REFIID riid, DWORD* cookie) {
  IConnectionPoint* point = nullptr;
  HRESULT hr = FindConnectionPoint(source, riid, &point);
  if (FAILED(hr)) return hr;
  hr = point->Advise(sink, cookie);
  point->Release();
  return hr;
}

HRESULT UnadviseSink(IUnknown* source, REFIID riid, DWORD cookie) {
  IConnectionPoint* point = nullptr;
  HRESULT hr = FindConnectionPoint(source, riid, &point);
  if (FAILED(hr)) return hr;
  hr = point->Unadvise(cookie);
  point->Release();
  return hr;
}

HRESULT CWebUIController::SetWebBrowser(IWebBrowser2* browser) {
  // The old subscription ends while the reference is still held; its cookie has meaning only for
  // the browser that issued it.
  if (m_webBrowser) {
    UnadviseSink(m_webBrowser, DIID_DWebBrowserEvents2, m_adviseCookie);
    m_adviseCookie = 0;
    m_webBrowser->Release();
  }
  m_webBrowser = browser;
  if (!m_webBrowser) return S_OK;
  m_webBrowser->AddRef();
  // If this fails, the browser stays referenced without a subscription until the next
  // SetWebBrowser call releases it.
  return AdviseSink(m_webBrowser, static_cast<IDispatch*>(this), DIID_DWebBrowserEvents2, &m_adviseCookie);
}

void CWebUIController::HookDocument(IDispatch* browserDisp) {
  if (!browserDisp) return;
  IWebBrowser2* browser = nullptr;
  if (FAILED(browserDisp->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void**>(&browser))) || !browser) return;
  IDispatch* document = nullptr;
  if (SUCCEEDED(browser->get_Document(&document)) && document) {
    ICustomDoc* custom = nullptr;
    if (SUCCEEDED(document->QueryInterface(IID_ICustomDoc, reinterpret_cast<void**>(&custom))) && custom) {
      custom->SetUIHandler(static_cast<IDocHostUIHandler*>(this));
      custom->Release();
    }
    document->Release();
  }
  browser->Release();
}

// COM compares objects by their IUnknown pointer, so that query must give the same face each time,
// here the UI handler one.
HRESULT CWebUIController::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == DIID_DWebBrowserEvents2 || riid == IID_IDispatch) {
    *ppv = static_cast<IDispatch*>(this);
  } else if (riid == IID_IDocHostUIHandler || riid == IID_IUnknown) {
    *ppv = static_cast<IDocHostUIHandler*>(this);
  } else {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

ULONG CWebUIController::AddRef() { return ULONG(++m_refCount); }
ULONG CWebUIController::Release() { return ULONG(--m_refCount); }

HRESULT CWebUIController::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) {
  if (!params) return E_INVALIDARG;
  if (id != DISPID_NAVIGATECOMPLETE2) return S_OK;
  // pDisp, URL, stored last first: pDisp is element 1.
  if (params->cArgs < 2 || params->rgvarg[1].vt != VT_DISPATCH) return E_INVALIDARG;
  // A frame's navigation passes the frame's own browser object, so frames are hooked too, not just
  // the top document.
  HookDocument(params->rgvarg[1].pdispVal);
  return S_OK;
}

// S_OK tells the engine that the host has dealt with the menu, so it shows none of its own.
HRESULT CWebUIController::ShowContextMenu(DWORD, const Point*, IUnknown*, IDispatch*) { return S_OK; }

HRESULT CWebUIController::GetHostInfo(DOCHOSTUIINFO* info) {
  // Flags are only added, so those already set stay. With border 0 and scroll bars 1, just
  // DOCHOSTUIFLAG_NO3DBORDER is added.
  if (info) info->dwFlags |= (m_show3DBorder ? 0 : DOCHOSTUIFLAG_NO3DBORDER) | (m_showScrollBars ? 0 : DOCHOSTUIFLAG_SCROLL_NO);
  return S_OK;
}

HRESULT CWebUIController::GetExternal(IDispatch** external) {
  if (!m_external) return E_NOTIMPL;
  if (!external) return E_POINTER;
  m_external->AddRef();  // the caller releases what it receives
  *external = m_external;
  return S_OK;
}

CWebBrowserEx::~CWebBrowserEx() {
  DetachUIController();
  // The browser must not keep a handler that dies with this object.
  if (GetUIHandler() == static_cast<IDocHostUIHandler*>(&m_uiController)) SetUIHandler(nullptr);
}

BOOL CWebBrowserEx::AttachUIController(BOOL allowScrollBars) {
  IUnknown* unknown = GetControlUnknown();
  if (!unknown) return 0;
  IWebBrowser2* browser = nullptr;
  if (FAILED(unknown->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void**>(&browser))) || !browser) return 0;
  // Both options are set before the hook, so that they hold when the document first asks
  // GetHostInfo.
  m_uiController.Enable3DBorder(0);
  if (!allowScrollBars) m_uiController.EnableScrollBars(0);
  m_uiController.SetWebBrowser(browser);
  // The document shown now is hooked at once rather than when its load
  // completes: the engine loads even about:blank asynchronously, and host
  // script must be in place before the next page's first script runs.
  m_uiController.HookDocument(browser);
  browser->Release();
  return 1;
}
