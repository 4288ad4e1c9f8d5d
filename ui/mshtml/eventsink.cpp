#include "ui/mshtml/eventsink.h"

#include <exdispid.h>
#include <mshtml.h>
#include <mshtmhst.h>

#include "platform/shell.h"
#include "platform/win32/wide.h"
#include "ui/mshtml/clientsite.h"

namespace mshtml {

namespace {

// DISPPARAMS list an event's arguments last first.
const VARIANT* Arg(const DISPPARAMS& params, UINT index, UINT count) {
  if (params.cArgs != count || !params.rgvarg) return nullptr;
  const VARIANT* v = &params.rgvarg[count - 1 - index];
  if (v->vt == (VT_BYREF | VT_VARIANT)) v = v->pvarVal;
  return v;
}

std::string Text(const VARIANT* v) {
  if (!v || v->vt != VT_BSTR || !v->bstrVal) return {};
  return fw::win32::Narrow(std::wstring_view(v->bstrVal, SysStringLen(v->bstrVal)));
}

IDispatch* Dispatch(const VARIANT* v) { return v && v->vt == VT_DISPATCH ? v->pdispVal : nullptr; }

// Whether `browser` is the control itself rather than one of its frames:
// COM identity, compared through IUnknown.
bool IsTop(const Shared& shared, IDispatch* browser) {
  if (!browser || !shared.control) return false;
  IUnknown* unknown = nullptr;
  if (FAILED(browser->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown))) || !unknown) return false;
  const bool top = unknown == shared.control;
  unknown->Release();
  return top;
}

void SetCancel(const DISPPARAMS& params, UINT index, UINT count) {
  VARIANT* v = &params.rgvarg[count - 1 - index];
  if (v->vt == (VT_BYREF | VT_BOOL) && v->pboolVal) *v->pboolVal = VARIANT_TRUE;
}

}  // namespace

HRESULT EventSink::QueryInterface(REFIID riid, void** out) {
  if (!out) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IDispatch || riid == DIID_DWebBrowserEvents2) {
    *out = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

ULONG EventSink::AddRef() { return ++m_refs; }

ULONG EventSink::Release() {
  const ULONG left = --m_refs;
  if (left == 0) delete this;
  return left;
}

HRESULT EventSink::GetTypeInfoCount(UINT* count) {
  if (!count) return E_POINTER;
  *count = 0;
  return S_OK;
}

HRESULT EventSink::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
  if (info) *info = nullptr;
  return E_NOTIMPL;
}

HRESULT EventSink::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) { return E_NOTIMPL; }

void EventSink::HookDocument(IDispatch* browser, const std::string& url) {
  IWebBrowser2* frame = nullptr;
  if (FAILED(browser->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void**>(&frame))) || !frame) return;
  IDispatch* document = nullptr;
  if (SUCCEEDED(frame->get_Document(&document)) && document) {
    ICustomDoc* custom = nullptr;
    // uuid.lib carries no IID_ICustomDoc.
    if (SUCCEEDED(document->QueryInterface(__uuidof(ICustomDoc), reinterpret_cast<void**>(&custom))) && custom) {
      IDocHostUIHandler* handler = DocumentHandler::New(m_shared, url);
      custom->SetUIHandler(handler);
      handler->Release();
      custom->Release();
    }
    document->Release();
  }
  frame->Release();
}

HRESULT EventSink::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) {
  if (!params) return E_INVALIDARG;
  // The owner may go in any handler, unadvising this sink: each event keeps
  // what it needs alive until it returns.
  const auto shared = m_shared.lock();
  if (!shared) return S_OK;
  AddRef();
  struct Hold {
    EventSink* sink;
    ~Hold() { sink->Release(); }
  } hold{this};
  ControlEvents& events = shared->events;
  switch (id) {
    case DISPID_BEFORENAVIGATE2: {  // pDisp, URL, Flags, TargetFrameName, PostData, Headers, Cancel
      const VARIANT* url = Arg(*params, 1, 7);
      if (!url) break;
      const bool top = IsTop(*shared, Dispatch(Arg(*params, 0, 7)));
      if (events.beforeNavigate && events.beforeNavigate(Text(url), Text(Arg(*params, 3, 7)), top))
        SetCancel(*params, 6, 7);
      break;
    }
    case DISPID_NAVIGATECOMPLETE2: {  // pDisp, URL
      IDispatch* browser = Dispatch(Arg(*params, 0, 2));
      if (!browser) break;
      const std::string url = Text(Arg(*params, 1, 2));
      HookDocument(browser, url);
      if (IsTop(*shared, browser) && events.committed) events.committed(url);
      break;
    }
    case DISPID_DOCUMENTCOMPLETE:  // pDisp, URL
      if (IsTop(*shared, Dispatch(Arg(*params, 0, 2))) && events.finished) events.finished(Text(Arg(*params, 1, 2)));
      break;
    case DISPID_NAVIGATEERROR:  // pDisp, URL, Frame, StatusCode, Cancel
      if (IsTop(*shared, Dispatch(Arg(*params, 0, 5))) && events.failed) events.failed(Text(Arg(*params, 1, 5)));
      break;
    case DISPID_NEWWINDOW3:  // ppDisp, Cancel, dwFlags, bstrUrlContext, bstrUrl
      if (params->cArgs == 5) {
        SetCancel(*params, 1, 5);
        // Web addresses go to the user's browser; fw::ShellOpen refuses the rest.
        fw::ShellOpen(Text(Arg(*params, 4, 5)));
      }
      break;
    case DISPID_WINDOWCLOSING:  // IsChildWindow, Cancel: a page never closes its host's control
      if (params->cArgs == 2) SetCancel(*params, 1, 2);
      break;
    default:
      break;
  }
  return S_OK;
}

}  // namespace mshtml
