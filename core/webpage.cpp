/*
 * Calls a page's global script functions through IDispatch. AttachDocument has to succeed first;
 * CallScriptFunction then gets the script object from the held document, looks up the name, splits
 * the arguments and invokes the function.
 */
#include "core/webpage.h"

#include <new>
#include <vector>

#include "platform/text.h"

using namespace fw;

bool CWebPage::AttachDocument(IDispatch* pDisp) {
  if (!pDisp) {
    RecordError("NULL pointer");
    return false;
  }
  // The old document goes first, so a failed query leaves none held, unlike a null pDisp.
  m_spDoc.Release();
  return SUCCEEDED(pDisp->QueryInterface(IID_IHTMLDocument2, reinterpret_cast<void**>(&m_spDoc))) &&
         m_spDoc;
}

bool CWebPage::GetScriptDispatch(ComPtr<IDispatch>& script) {
  if (!m_spDoc) {
    RecordError("NULL pointer");
    return false;
  }
  return SUCCEEDED(m_spDoc->get_Script(&script)) && script;
}

bool CWebPage::CallScriptFunction(const char* function, VARIANT* result, char* args) {
  try {
    ComPtr<IDispatch> script;
    if (!GetScriptDispatch(script)) return false;
    std::string name = GbkToUtf8(function ? function : "");
    const char* names[1] = {name.c_str()};
    DISPID id = DISPID_UNKNOWN;
    if (FAILED(script->GetIDsOfNames(IID_NULL, names, 1, LOCALE_SYSTEM_DEFAULT, &id))) return false;

    // Split in place: each comma ends a part.
    std::vector<const char*> parts;
    for (char* p = args; p && *p && int(parts.size()) < kMaxArgs;) {
      char* comma = p;
      while (*comma && *comma != ',') ++comma;
      bool last = *comma == '\0';
      *comma = '\0';
      // The parts point into args, which must stay alive until they are converted below.
      if (*p) parts.push_back(p);
      if (last) break;
      p = comma + 1;
    }

    for (VARIANT& v : m_vaArgs) VariantClear(&v);
    UINT count = UINT(parts.size());
    // IDispatch expects arguments last to first: for "a,b", a goes to slot 1 and b to slot 0.
    for (UINT k = 0; k < count; ++k) m_vaArgs[count - 1 - k] = MakeBstr(GbkToUtf8(parts[k]));
    DISPPARAMS params{m_vaArgs, nullptr, count, 0};
    VARIANT value;
    EXCEPINFO excep;
    UINT argErr = UINT(-1);
    HRESULT hr = script->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, &value, &excep, &argErr);
    if (FAILED(hr)) return false;
    if (result) VariantCopy(result, &value);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}
