/*
 * Hosts the system's web browser control in a window and wraps its COM interfaces in plain C++
 * calls. Create builds the control step by step: object, client site, event connection,
 * activation, then the hook that follows the window's size; Close undoes this. Window, events,
 * host link and options live in one Shared object, which the client site and the event sink are
 * also given, so a change made here reaches them. The other methods use interfaces that a
 * successful Create has obtained.
 */
#include "ui/mshtml/browsercontrol.h"

#include <cstdio>
#include <string>

#include <commctrl.h>
#include <mshtml.h>

#include "platform/win32/systemerror.h"
#include "platform/win32/wide.h"
#include "ui/mshtml/clientsite.h"
#include "ui/mshtml/eventsink.h"
#include "ui/mshtml/systemstate.h"
#include "ui/mshtml/variant.h"

namespace mshtml {

namespace {

// Clearing the pointer makes a second Drop harmless, so clean-up code may call it on anything that
// was never obtained or is already released.
template <class T>
void Drop(T*& p) {
  if (p) p->Release();
  p = nullptr;
}

// One OLE apartment per thread, for as long as the thread lives; the
// document mode once per process, before the first control reads it.
bool PrepareThread(std::string* why) {
  // Runs at a thread's first call and keeps the result, so a thread where OLE failed to start gets
  // the same failure on each later try.
  static thread_local HRESULT ole = OleInitialize(nullptr);
  if (FAILED(ole)) {
    *why = "OLE cannot start on this thread: " + fw::win32::HResultText(ole);
    return false;
  }
  static bool emulationSet = false;
  if (!emulationSet) {
    // Set before the attempt, so a failure is reported once and not tried again. It does not stop
    // the control from being created.
    emulationSet = true;
    std::string problem;
    if (!SetBrowserEmulation(&problem)) std::fprintf(stderr, "browser: %s\n", problem.c_str());
  }
  return true;
}

// A BSTR VARIANT of `text`, or VT_EMPTY for an empty text.
struct TextArg {
  explicit TextArg(std::string_view text) {
    // Must come before the early return, because the destructor clears v in every case. If the
    // allocation fails, v likewise stays VT_EMPTY.
    VariantInit(&v);
    if (text.empty()) return;
    const std::wstring wide = fw::win32::Widen(text);
    v.bstrVal = SysAllocStringLen(wide.data(), UINT(wide.size()));
    if (v.bstrVal) v.vt = VT_BSTR;
  }
  ~TextArg() { VariantClear(&v); }
  VARIANT v;
};

// The control follows its window's size.
constexpr UINT_PTR kFitSubclass = 1;

// control is the raw pointer registered by Create, so the subclass must be removed before the
// BrowserControl goes away; Close does that first.
LRESULT CALLBACK FitToWindow(HWND window, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR control) {
  if (msg == WM_SIZE) reinterpret_cast<BrowserControl*>(control)->Fit();
  return DefSubclassProc(window, msg, wParam, lParam);
}

// The control wants each header line ended by CR LF.
std::string HeaderLines(std::string_view headers) {
  std::string out;
  while (!headers.empty()) {
    const std::size_t end = headers.find('\n');
    std::string_view line = headers.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty()) out.append(line).append("\r\n");
    headers = end == std::string_view::npos ? std::string_view() : headers.substr(end + 1);
  }
  return out;
}

}  // namespace

std::unique_ptr<BrowserControl> BrowserControl::Create(HWND window, ControlEvents events, std::string* why) {
  if (!window) {
    *why = "no window to host the browser control in";
    return nullptr;
  }
  if (!PrepareThread(why)) return nullptr;
  // From here on each failure simply returns: the unique_ptr destroys the control, and its
  // destructor runs Close on whatever has been set up so far.
  std::unique_ptr<BrowserControl> control(new BrowserControl());
  control->m_shared = std::make_shared<Shared>();
  Shared& shared = *control->m_shared;
  shared.window = window;
  shared.events = std::move(events);

  HRESULT hr = CoCreateInstance(CLSID_WebBrowser, nullptr, CLSCTX_INPROC_SERVER, IID_IOleObject,
                                reinterpret_cast<void**>(&control->m_object));
  if (FAILED(hr) || !control->m_object) {
    *why = "the system's web browser control cannot be created: " + fw::win32::HResultText(hr);
    return nullptr;
  }
  IUnknown* identity = nullptr;
  // COM promises the same IUnknown pointer for the same object each time, which makes it fit for
  // comparing identity. It is stored without a reference of its own.
  if (SUCCEEDED(control->m_object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)))) {
    shared.control = identity;  // kept alive by m_object
    identity->Release();
  }
  hr = control->m_object->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void**>(&control->m_browser));
  if (FAILED(hr) || !control->m_browser) {
    *why = "the browser control offers no IWebBrowser2: " + fw::win32::HResultText(hr);
    return nullptr;
  }
  control->m_site = ClientSite::New(control->m_shared);
  hr = control->m_object->SetClientSite(static_cast<IOleClientSite*>(control->m_site));
  if (FAILED(hr)) {
    *why = "the browser control takes no client site: " + fw::win32::HResultText(hr);
    return nullptr;
  }

  // Events are connected before activation, so what the control raises from then on reaches the
  // sink.
  IConnectionPointContainer* points = nullptr;
  hr = control->m_object->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&points));
  if (SUCCEEDED(hr) && points) {
    hr = points->FindConnectionPoint(DIID_DWebBrowserEvents2, &control->m_events);
    points->Release();
  }
  if (SUCCEEDED(hr) && control->m_events) {
    EventSink* sink = EventSink::New(control->m_shared);
    hr = control->m_events->Advise(sink, &control->m_cookie);
    sink->Release();  // the connection holds it
  }
  if (FAILED(hr) || !control->m_cookie) {
    *why = "the browser control's events cannot be received: " + fw::win32::HResultText(hr);
    Drop(control->m_events);
    return nullptr;
  }

  RECT area{};
  ::GetClientRect(window, &area);
  hr = control->m_object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, static_cast<IOleClientSite*>(control->m_site), 0,
                                 window, &area);
  if (FAILED(hr)) {
    *why = "the browser control cannot be activated in its window: " + fw::win32::HResultText(hr);
    return nullptr;
  }
  // Done last, since a WM_SIZE leads to Fit, which needs m_object. The pointer stays valid when
  // the unique_ptr is returned, as the object itself does not move. If the hook cannot be set, the
  // control is still returned but does not follow the window's size.
  control->m_fitting = SetWindowSubclass(window, &FitToWindow, kFitSubclass, reinterpret_cast<DWORD_PTR>(control.get()));
  return control;
}

BrowserControl::~BrowserControl() { Close(); }

// May run on a partly built control, so each step tests what exists. The order matters: size
// messages and events are cut off first, then the control is deactivated and closed, and only then
// are the references released. m_shared is reset last because the first step reads the window from
// it.
void BrowserControl::Close() {
  if (m_fitting) RemoveWindowSubclass(m_shared->window, &FitToWindow, kFitSubclass);
  m_fitting = false;
  if (m_events) {
    if (m_cookie) m_events->Unadvise(m_cookie);
    m_cookie = 0;
    Drop(m_events);
  }
  if (m_object) {
    IOleInPlaceObject* inPlace = nullptr;
    if (SUCCEEDED(m_object->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&inPlace))) && inPlace) {
      inPlace->InPlaceDeactivate();
      inPlace->Release();
    }
    m_object->Close(OLECLOSE_NOSAVE);
    // Makes the control let go of the client site before this object drops its own reference.
    m_object->SetClientSite(nullptr);
  }
  Drop(m_browser);
  Drop(m_object);
  Drop(m_site);
  // What the control still holds answers as an empty container from now on.
  m_shared.reset();
}

void BrowserControl::SetHost(std::shared_ptr<const HostLink> host) { m_shared->host = std::move(host); }

void BrowserControl::SetOptions(const UiOptions& options) {
  // Stored for the client site to see; only the silent flag is also passed straight to the
  // control.
  m_shared->options = options;
  m_browser->put_Silent(options.silent ? VARIANT_TRUE : VARIANT_FALSE);
}

bool BrowserControl::Navigate(std::string_view url, std::string_view targetFrame, std::string_view headers,
                              std::string* why) {
  // These own their strings until the method returns, so the pointers given to Navigate2 stay
  // valid during the call. An empty target or header text goes as VT_EMPTY, which counts as an
  // omitted argument, as do the flags and post data in none.
  TextArg address(url), target(targetFrame), extra(HeaderLines(headers));
  VARIANT none;
  VariantInit(&none);
  // Catches an empty url as well as a string that could not be allocated.
  if (address.v.vt != VT_BSTR) {
    *why = "no address";
    return false;
  }
  const HRESULT hr = m_browser->Navigate2(&address.v, &none, &target.v, &none, &extra.v);
  if (FAILED(hr)) {
    *why = "the browser control refused the navigation: " + fw::win32::HResultText(hr);
    return false;
  }
  return true;
}

void BrowserControl::Refresh() { m_browser->Refresh(); }

std::string BrowserControl::LocationURL() const {
  BSTR url = nullptr;
  std::string out;
  if (SUCCEEDED(m_browser->get_LocationURL(&url)) && url)
    out = fw::win32::Narrow(std::wstring_view(url, SysStringLen(url)));
  // Also reached when the call failed; SysFreeString accepts null, and the result is then an empty
  // string.
  SysFreeString(url);
  return out;
}

void BrowserControl::Fit() {
  IOleInPlaceObject* inPlace = nullptr;
  if (FAILED(m_object->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&inPlace))) || !inPlace) return;
  RECT area{};
  ::GetClientRect(m_shared->window, &area);
  // Position and clipping rectangle are the same, so the control fills the client area and nothing
  // is cut off.
  inPlace->SetObjectRects(&area, &area);
  inPlace->Release();
}

std::optional<ScriptValue> BrowserControl::CallPageFunction(std::string_view name,
                                                            const std::vector<ScriptValue>& args) {
  // All three start as null, so the Drop calls at the end fit wherever the chain from document to
  // script stops.
  IDispatch* document = nullptr;
  IHTMLDocument* html = nullptr;
  IDispatch* script = nullptr;
  std::optional<ScriptValue> out;
  if (SUCCEEDED(m_browser->get_Document(&document)) && document &&
      SUCCEEDED(document->QueryInterface(IID_IHTMLDocument, reinterpret_cast<void**>(&html))) && html &&
      SUCCEEDED(html->get_Script(&script)) && script) {
    // A writable copy, because GetIDsOfNames takes non-const name pointers.
    std::wstring wide = fw::win32::Widen(name);
    LPOLESTR names[] = {wide.data()};
    DISPID id = DISPID_UNKNOWN;
    if (!wide.empty() && SUCCEEDED(script->GetIDsOfNames(IID_NULL, names, 1, LOCALE_SYSTEM_DEFAULT, &id))) {
      // DISPPARAMS take the arguments last first.
      std::vector<VARIANT> values(args.size());
      bool ready = true;
      // For arguments a, b, c the array holds c, b, a. ToVariant stands left of && so it runs for
      // each argument even after one has failed. The vector starts zeroed, meaning VT_EMPTY, so
      // untouched elements can be cleared too.
      for (std::size_t i = 0; i < args.size(); ++i) ready = ToVariant(args[i], &values[args.size() - 1 - i]) && ready;
      DISPPARAMS params{values.data(), nullptr, UINT(values.size()), 0};
      VARIANT result;
      VariantInit(&result);
      EXCEPINFO exception{};
      UINT argError = UINT(-1);
      // If an argument could not be converted, the function is not called at all and the result
      // stays empty.
      if (ready && SUCCEEDED(script->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, &result, &exception,
                                            &argError)))
        out = FromVariant(result);
      // When the script throws, Invoke may fill in these strings, and freeing them falls to the
      // caller. They are null otherwise, which SysFreeString accepts.
      SysFreeString(exception.bstrSource);
      SysFreeString(exception.bstrDescription);
      SysFreeString(exception.bstrHelpFile);
      VariantClear(&result);
      for (VARIANT& v : values) VariantClear(&v);
    }
  }
  Drop(script);
  Drop(html);
  Drop(document);
  return out;
}

}  // namespace mshtml
