#pragma once
// Dispatch-style objects: objects that script calls by name. A caller turns
// a member name into an id (GetIDsOfNames), then calls it (Invoke) with an
// argument array stored last argument first. Values travel as VARIANTs of a
// few types. Reference counting follows the usual rules: whoever hands out a
// pointer adds a reference, whoever received one releases it.
//
// Names and strings are UTF-8 here, not UTF-16. UI thread only.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "platform/types.h"

namespace fw {

using HRESULT = std::int32_t;
using ULONG = std::uint32_t;
using LONG = std::int32_t;
using DISPID = std::int32_t;
using LCID = std::uint32_t;
using VARTYPE = std::uint16_t;
using VARIANT_BOOL = std::int16_t;
using BOOL = int;  // nonzero = true

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = HRESULT(0x80004001u);
constexpr HRESULT E_NOINTERFACE = HRESULT(0x80004002u);
constexpr HRESULT E_POINTER = HRESULT(0x80004003u);
constexpr HRESULT E_FAIL = HRESULT(0x80004005u);
constexpr HRESULT E_UNEXPECTED = HRESULT(0x8000FFFFu);
constexpr HRESULT E_OUTOFMEMORY = HRESULT(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = HRESULT(0x80070057u);
constexpr HRESULT DISP_E_MEMBERNOTFOUND = HRESULT(0x80020003u);
constexpr HRESULT DISP_E_TYPEMISMATCH = HRESULT(0x80020005u);
constexpr HRESULT DISP_E_UNKNOWNNAME = HRESULT(0x80020006u);
constexpr HRESULT DISP_E_EXCEPTION = HRESULT(0x80020009u);
constexpr HRESULT DISP_E_BADPARAMCOUNT = HRESULT(0x8002000Eu);
constexpr HRESULT CONNECT_E_NOCONNECTION = HRESULT(0x80040200u);
constexpr HRESULT CONNECT_E_CANNOTCONNECT = HRESULT(0x80040202u);
constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

constexpr DISPID DISPID_UNKNOWN = -1;
constexpr WORD DISPATCH_METHOD = 0x1;
constexpr WORD DISPATCH_PROPERTYGET = 0x2;
constexpr WORD DISPATCH_PROPERTYPUT = 0x4;
constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;

// Interface identifiers. Only identity matters inside the program.
struct IID {
  std::uint32_t data1 = 0;
  std::uint16_t data2 = 0;
  std::uint16_t data3 = 0;
  std::uint8_t data4[8] = {};
  bool operator==(const IID& o) const {
    if (data1 != o.data1 || data2 != o.data2 || data3 != o.data3) return false;
    for (int i = 0; i < 8; ++i)
      if (data4[i] != o.data4[i]) return false;
    return true;
  }
};
using REFIID = const IID&;

inline constexpr IID IID_NULL{};
inline constexpr IID IID_IUnknown{0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IDispatch{0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

class IUnknown {
 public:
  virtual HRESULT QueryInterface(REFIID riid, void** ppv) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  ~IUnknown() = default;  // objects free themselves through Release
};

struct VARIANT;
struct DISPPARAMS;

// What a failing call tells its caller.
struct EXCEPINFO {
  WORD wCode = 0;
  std::string bstrSource;
  std::string bstrDescription;
  HRESULT scode = 0;
};

class IDispatch : public IUnknown {
 public:
  virtual HRESULT GetTypeInfoCount(UINT* pctinfo) = 0;
  virtual HRESULT GetTypeInfo(UINT iTInfo, LCID lcid, void** ppTInfo) = 0;
  // names: cNames UTF-8 member names (the first is the member, the rest
  // would be argument names); ids receives one id per name.
  virtual HRESULT GetIDsOfNames(REFIID riid, const char* const* names, UINT cNames, LCID lcid, DISPID* ids) = 0;
  virtual HRESULT Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                         EXCEPINFO* excepInfo, UINT* argErr) = 0;

 protected:
  ~IDispatch() = default;
};

// Value types.
constexpr VARTYPE VT_EMPTY = 0;     // nothing (script: undefined)
constexpr VARTYPE VT_NULL = 1;      // script: null
constexpr VARTYPE VT_I4 = 3;        // 32-bit integer (script: a whole number)
constexpr VARTYPE VT_R8 = 5;        // double (script: any other number)
constexpr VARTYPE VT_BSTR = 8;      // text, UTF-8
constexpr VARTYPE VT_DISPATCH = 9;  // object
constexpr VARTYPE VT_BOOL = 11;     // VARIANT_TRUE (-1) or VARIANT_FALSE (0)
constexpr VARTYPE VT_INT = 22;
constexpr VARTYPE VT_UINT = 23;
constexpr VARTYPE VT_BYREF = 0x4000;  // with VT_BOOL: pboolVal points at the caller's flag
constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;

// A value of one of the types above. Copies add a reference to a held
// object, destruction and VariantClear release it; a VT_BYREF value only
// points at its target.
struct VARIANT {
  VARTYPE vt = VT_EMPTY;
  union {
    std::int32_t lVal;    // VT_I4
    std::int32_t intVal;  // VT_INT
    std::uint32_t uintVal;  // VT_UINT
    double dblVal;        // VT_R8
    VARIANT_BOOL boolVal;   // VT_BOOL
    IDispatch* pdispVal;  // VT_DISPATCH (one reference held)
    VARIANT_BOOL* pboolVal;  // VT_BOOL | VT_BYREF
  };
  std::string bstrVal;  // VT_BSTR

  VARIANT() : dblVal(0) {}
  VARIANT(const VARIANT& o) : vt(o.vt), bstrVal(o.bstrVal) {
    CopyValue(o);
    if (vt == VT_DISPATCH && pdispVal) pdispVal->AddRef();
  }
  VARIANT(VARIANT&& o) noexcept : vt(o.vt), bstrVal(std::move(o.bstrVal)) {
    CopyValue(o);
    o.vt = VT_EMPTY;
  }
  VARIANT& operator=(VARIANT o) noexcept {
    VARIANT tmp(std::move(*this));
    vt = o.vt;
    CopyValue(o);
    bstrVal = std::move(o.bstrVal);
    o.vt = VT_EMPTY;
    return *this;
  }
  ~VARIANT() {
    if (vt == VT_DISPATCH && pdispVal) pdispVal->Release();
  }

 private:
  // The union's bytes, whichever member is in use.
  void CopyValue(const VARIANT& o) { std::memcpy(static_cast<void*>(&dblVal), &o.dblVal, sizeof(Storage)); }
  union Storage {
    double d;
    void* p;
  };
};

inline void VariantInit(VARIANT* v) { *v = VARIANT(); }
inline void VariantClear(VARIANT* v) { *v = VARIANT(); }
inline HRESULT VariantCopy(VARIANT* dst, const VARIANT* src) {
  if (!dst || !src) return E_POINTER;
  *dst = *src;
  return S_OK;
}

inline VARIANT MakeBstr(std::string_view utf8) {
  VARIANT v;
  v.vt = VT_BSTR;
  v.bstrVal.assign(utf8);
  return v;
}
inline VARIANT MakeI4(std::int32_t n) {
  VARIANT v;
  v.vt = VT_I4;
  v.lVal = n;
  return v;
}
inline VARIANT MakeR8(double d) {
  VARIANT v;
  v.vt = VT_R8;
  v.dblVal = d;
  return v;
}
inline VARIANT MakeBool(bool b) {
  VARIANT v;
  v.vt = VT_BOOL;
  v.boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
  return v;
}
inline VARIANT MakeNull() {
  VARIANT v;
  v.vt = VT_NULL;
  return v;
}
// Adds a reference to `disp`.
inline VARIANT MakeDispatch(IDispatch* disp) {
  VARIANT v;
  v.vt = VT_DISPATCH;
  v.pdispVal = disp;
  if (disp) disp->AddRef();
  return v;
}
inline VARIANT MakeBoolRef(VARIANT_BOOL* target) {
  VARIANT v;
  v.vt = VT_BOOL | VT_BYREF;
  v.pboolVal = target;
  return v;
}

// Arguments of a call: rgvarg[0] is the LAST argument, rgvarg[cArgs - 1]
// the first. Named arguments are not used by this program.
struct DISPPARAMS {
  VARIANT* rgvarg = nullptr;
  DISPID* rgdispidNamedArgs = nullptr;
  UINT cArgs = 0;
  UINT cNamedArgs = 0;
};

// A counted pointer to an interface, released when it goes.
template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(const ComPtr& o) : m_p(o.m_p) {
    if (m_p) m_p->AddRef();
  }
  ComPtr(ComPtr&& o) noexcept : m_p(o.m_p) { o.m_p = nullptr; }
  ComPtr& operator=(ComPtr o) noexcept {
    std::swap(m_p, o.m_p);
    return *this;
  }
  ~ComPtr() { Release(); }

  T* get() const { return m_p; }
  T* operator->() const { return m_p; }
  explicit operator bool() const { return m_p != nullptr; }
  // For out parameters: drops what is held and returns the slot.
  T** operator&() {
    Release();
    return &m_p;
  }
  void Release() {
    if (m_p) {
      T* p = m_p;
      m_p = nullptr;
      p->Release();
    }
  }
  // Holds `p` with a new reference.
  void Assign(T* p) {
    if (p) p->AddRef();
    Release();
    m_p = p;
  }
  T* Detach() {
    T* p = m_p;
    m_p = nullptr;
    return p;
  }

 private:
  T* m_p = nullptr;
};

}  // namespace fw
