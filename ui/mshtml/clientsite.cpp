/*
 * Answers what the hosted web control asks of its container: which UI to show, which window to sit
 * in, and what to do about script errors and message boxes. DocHostUi holds the UI answers for two
 * COM objects: DocumentHandler, bound to one document's address, and ClientSite, which adds the
 * site, frame and command interfaces and has no address. Both keep Shared weakly and lock it per
 * call, so options are read at the time of the question, and once the browser has gone the control
 * mostly falls back to its own behaviour.
 */
#include "ui/mshtml/clientsite.h"

namespace mshtml {

namespace {

// mshtmhst.h declares it; uuid.lib carries neither it nor IID_IDocHostShowUI
// (taken through __uuidof).
constexpr GUID kDocHostCommandHandler = {0xf38bc242, 0xb950, 0x11d1, {0x89, 0x18, 0x00, 0xc0, 0x4f, 0xc2, 0xc8, 0x36}};

// The caller must cast `this` to the interface asked for first: with several bases each has its
// own vtable pointer, and the void* has to carry exactly that address. The reference added here
// belongs to the receiver.
template <class Interface>
HRESULT Hand(Interface* face, void** out) {
  *out = face;
  face->AddRef();
  return S_OK;
}

}  // namespace

// ---- DocHostUi ----

HRESULT DocHostUi::ShowContextMenu(DWORD, POINT*, IUnknown*, IDispatch*) {
  // With the browser gone the lock is empty and the control's own menu is allowed.
  const auto shared = m_shared.lock();
  // S_OK: the host showed it (nothing); S_FALSE: the control shows its own.
  return shared && !shared->options.contextMenu ? S_OK : S_FALSE;
}

HRESULT DocHostUi::GetHostInfo(DOCHOSTUIINFO* info) {
  if (!info) return E_POINTER;
  const auto shared = m_shared.lock();
  // ORed in, so flags already set in the structure survive.
  info->dwFlags |= DOCHOSTUIFLAG_NO3DBORDER | DOCHOSTUIFLAG_DISABLE_HELP_MENU;
  if (shared && !shared->options.scrollBars) info->dwFlags |= DOCHOSTUIFLAG_SCROLL_NO;
  info->dwDoubleClick = DOCHOSTUIDBLCLK_DEFAULT;
  return S_OK;
}

HRESULT DocHostUi::ShowUI(DWORD, IOleInPlaceActiveObject*, IOleCommandTarget*, IOleInPlaceFrame*,
                          IOleInPlaceUIWindow*) {
  return S_OK;  // the host has no menus or toolbars to merge
}
HRESULT DocHostUi::HideUI() { return S_OK; }
HRESULT DocHostUi::UpdateUI() { return S_OK; }
HRESULT DocHostUi::EnableModeless(BOOL) { return S_OK; }
HRESULT DocHostUi::OnDocWindowActivate(BOOL) { return S_OK; }
HRESULT DocHostUi::OnFrameWindowActivate(BOOL) { return S_OK; }
HRESULT DocHostUi::ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) { return S_OK; }
// S_FALSE means the key was not handled here, so the control goes on to process it itself.
HRESULT DocHostUi::TranslateAccelerator(LPMSG, const GUID*, DWORD) { return S_FALSE; }
HRESULT DocHostUi::GetOptionKeyPath(LPOLESTR* key, DWORD) {
  if (key) *key = nullptr;
  return E_NOTIMPL;
}
HRESULT DocHostUi::GetDropTarget(IDropTarget*, IDropTarget** target) {
  if (target) *target = nullptr;
  return E_NOTIMPL;
}
// S_FALSE with a null string tells the control to load the address unchanged.
HRESULT DocHostUi::TranslateUrl(DWORD, LPWSTR, LPWSTR* out) {
  if (out) *out = nullptr;
  return S_FALSE;
}
HRESULT DocHostUi::FilterDataObject(IDataObject*, IDataObject** out) {
  if (out) *out = nullptr;
  return S_FALSE;
}

// ClientSite has no document address, so value_or passes an empty origin, for which HostDispatch
// answers no name. The new object's first reference goes straight to the caller, hence no AddRef.
HRESULT DocHostUi::GetExternal(IDispatch** external) {
  if (!external) return E_POINTER;
  const auto shared = m_shared.lock();
  // Always an object, as on the other engine: names it cannot answer read
  // as undefined rather than failing on a missing window.external.
  *external = HostDispatch::New(shared ? shared->host : nullptr, m_document.value_or(std::string()));
  return S_OK;
}

// ---- DocumentHandler ----

IDocHostUIHandler* DocumentHandler::New(std::weak_ptr<Shared> shared, std::string document) {
  // The count starts at 1 and that reference is the caller's: EventSink::HookDocument releases it
  // once the document has been given the handler.
  return new DocumentHandler(std::move(shared), std::optional<std::string>(std::move(document)));
}

HRESULT DocumentHandler::QueryInterface(REFIID riid, void** out) {
  if (!out) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IDocHostUIHandler) return Hand(static_cast<IDocHostUIHandler*>(this), out);
  *out = nullptr;
  return E_NOINTERFACE;
}

ULONG DocumentHandler::AddRef() { return ++m_refs; }

ULONG DocumentHandler::Release() {
  // The count is copied out because m_refs no longer exists after the delete. It is a plain
  // integer, not an interlocked one, so references must be taken and dropped on one thread.
  const ULONG left = --m_refs;
  if (left == 0) delete this;
  return left;
}

// ---- ClientSite ----

ClientSite* ClientSite::New(std::weak_ptr<Shared> shared) { return new ClientSite(std::move(shared)); }

HRESULT ClientSite::QueryInterface(REFIID riid, void** out) {
  if (!out) return E_POINTER;
  // Several bases derive from IUnknown; COM compares objects by that pointer, so IUnknown must
  // always be answered with the same face, here the client site's.
  if (riid == IID_IUnknown || riid == IID_IOleClientSite) return Hand(static_cast<IOleClientSite*>(this), out);
  // Both the in-place site and the frame derive from IOleWindow; the site's face is used, and
  // GetWindow is the same override through either.
  if (riid == IID_IOleWindow || riid == IID_IOleInPlaceSite) return Hand(static_cast<IOleInPlaceSite*>(this), out);
  if (riid == IID_IOleInPlaceUIWindow || riid == IID_IOleInPlaceFrame)
    return Hand(static_cast<IOleInPlaceFrame*>(this), out);
  if (riid == IID_IDocHostUIHandler) return Hand(static_cast<IDocHostUIHandler*>(this), out);
  if (riid == IID_IOleCommandTarget) return Hand(static_cast<IOleCommandTarget*>(this), out);
  if (riid == __uuidof(IDocHostShowUI)) return Hand(static_cast<IDocHostShowUI*>(this), out);
  *out = nullptr;
  return E_NOINTERFACE;
}

ULONG ClientSite::AddRef() { return ++m_refs; }

ULONG ClientSite::Release() {
  const ULONG left = --m_refs;
  if (left == 0) delete this;
  return left;
}

// False once the browser has gone, which gives errors and messages back to the control.
bool ClientSite::Silent() const {
  const auto shared = m_shared.lock();
  return shared && shared->options.silent;
}

HRESULT ClientSite::SaveObject() { return E_NOTIMPL; }
HRESULT ClientSite::GetMoniker(DWORD, DWORD, IMoniker** moniker) {
  if (moniker) *moniker = nullptr;
  return E_NOTIMPL;
}
HRESULT ClientSite::GetContainer(IOleContainer** container) {
  if (container) *container = nullptr;
  return E_NOINTERFACE;
}
HRESULT ClientSite::ShowObject() { return S_OK; }
HRESULT ClientSite::OnShowWindow(BOOL) { return S_OK; }
HRESULT ClientSite::RequestNewObjectLayout() { return E_NOTIMPL; }

HRESULT ClientSite::GetWindow(HWND* window) {
  if (!window) return E_POINTER;
  const auto shared = m_shared.lock();
  *window = shared ? shared->window : nullptr;
  // A missing browser and a null window fail alike.
  return *window ? S_OK : E_FAIL;
}
HRESULT ClientSite::ContextSensitiveHelp(BOOL) { return E_NOTIMPL; }

// Refuses activation after the browser has gone, when there is no window left to activate in.
HRESULT ClientSite::CanInPlaceActivate() { return m_shared.expired() ? S_FALSE : S_OK; }
HRESULT ClientSite::OnInPlaceActivate() { return S_OK; }
HRESULT ClientSite::OnUIActivate() { return S_OK; }

HRESULT ClientSite::GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document, LPRECT pos,
                                     LPRECT clip, LPOLEINPLACEFRAMEINFO info) {
  // Checked before anything is written; both interface pointers are then nulled, so the E_FAIL
  // path leaves no stale pointer behind.
  if (!frame || !document || !pos || !clip || !info) return E_POINTER;
  const auto shared = m_shared.lock();
  *document = nullptr;
  *frame = nullptr;
  if (!shared) return E_FAIL;
  // This object is its own frame, and the control must release the reference it gets here. The
  // document window stays null, which in OLE means it is the same as the frame window. Position
  // and clip are both the whole client area: a window of 800 by 600 gives {0, 0, 800, 600} twice.
  Hand(static_cast<IOleInPlaceFrame*>(this), reinterpret_cast<void**>(frame));
  ::GetClientRect(shared->window, pos);
  *clip = *pos;
  info->fMDIApp = FALSE;
  info->hwndFrame = shared->window;
  info->haccel = nullptr;
  info->cAccelEntries = 0;
  return S_OK;
}

HRESULT ClientSite::Scroll(SIZE) { return E_NOTIMPL; }
HRESULT ClientSite::OnUIDeactivate(BOOL) { return S_OK; }
HRESULT ClientSite::OnInPlaceDeactivate() { return S_OK; }
HRESULT ClientSite::DiscardUndoState() { return E_NOTIMPL; }
HRESULT ClientSite::DeactivateAndUndo() { return E_NOTIMPL; }
// Accepted without moving anything: a rectangle the control proposes has no effect here.
HRESULT ClientSite::OnPosRectChange(LPCRECT) { return S_OK; }

// Refusing border space keeps the control from placing toolbars of its own around the document.
HRESULT ClientSite::GetBorder(LPRECT) { return INPLACE_E_NOTOOLSPACE; }
HRESULT ClientSite::RequestBorderSpace(LPCBORDERWIDTHS) { return INPLACE_E_NOTOOLSPACE; }
HRESULT ClientSite::SetBorderSpace(LPCBORDERWIDTHS) { return INPLACE_E_NOTOOLSPACE; }
HRESULT ClientSite::SetActiveObject(IOleInPlaceActiveObject*, LPCOLESTR) { return S_OK; }
HRESULT ClientSite::InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) { return E_NOTIMPL; }
HRESULT ClientSite::SetMenu(HMENU, HOLEMENU, HWND) { return S_OK; }
HRESULT ClientSite::RemoveMenus(HMENU) { return E_NOTIMPL; }
HRESULT ClientSite::SetStatusText(LPCOLESTR) { return S_OK; }
HRESULT ClientSite::EnableModeless(BOOL) { return S_OK; }
HRESULT ClientSite::TranslateAccelerator(LPMSG, WORD) { return S_FALSE; }

HRESULT ClientSite::QueryStatus(const GUID*, ULONG, OLECMD*, OLECMDTEXT*) { return OLECMDERR_E_UNKNOWNGROUP; }

HRESULT ClientSite::Exec(const GUID* group, DWORD id, DWORD, VARIANT*, VARIANT* out) {
  // A null group means the standard OLE commands, which are refused as well. In the handler's
  // group, a script error in a browser that is not silent gets "not supported", leaving the
  // control to report it.
  if (!group || *group != kDocHostCommandHandler) return OLECMDERR_E_UNKNOWNGROUP;
  if (id != OLECMDID_SHOWSCRIPTERROR || !Silent()) return OLECMDERR_E_NOTSUPPORTED;
  // Go on running the page's script, and show nothing.
  if (out) {
    // Frees whatever the variant held before its type is overwritten, so the caller must pass an
    // initialised one.
    VariantClear(out);
    out->vt = VT_BOOL;
    out->boolVal = VARIANT_TRUE;
  }
  return S_OK;
}

HRESULT ClientSite::ShowMessage(HWND, LPOLESTR, LPOLESTR, DWORD, LPOLESTR, DWORD, LRESULT* result) {
  if (!Silent()) return S_FALSE;  // the control's own box
  // With IDCANCEL a page's confirm() returns false.
  if (result) *result = IDCANCEL;
  return S_OK;
}

// S_OK claims the help request as handled, so a silent browser shows none.
HRESULT ClientSite::ShowHelp(HWND, LPOLESTR, UINT, DWORD, POINT, IDispatch*) { return Silent() ? S_OK : S_FALSE; }

}  // namespace mshtml
