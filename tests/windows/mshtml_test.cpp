// The Windows browser engine: the system's web browser control hosted in a
// real window, its events, window.external's IDispatch, and the system
// state it keeps. Wine here has no HTML engine: the control is made and
// navigates (requests reach the server, BeforeNavigate2 comes), but no
// document is ever shown, so page content is not tested here.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/selfpath.h"
#include "platform/shell.h"
#include "platform/window.h"
#include "ui/hostrequest.h"
#include "ui/mshtml/browsercontrol.h"
#include "ui/mshtml/clientsite.h"
#include "ui/mshtml/eventsink.h"
#include "ui/mshtml/systemstate.h"
#include "ui/mshtml/variant.h"

#include "platform/win32/wide.h"
#include "platform/win32/winapi.h"

#include <dispex.h>
#include <exdispid.h>
#include <wininet.h>
#include <winsock2.h>

namespace {

using mshtml::FromVariant;

// An owned VARIANT.
struct Var {
  // Starts as VT_EMPTY, so the destructor may clear it even if nothing was stored. A bare Var()
  // therefore also serves as script's undefined value in the cases below.
  Var() { VariantInit(&v); }
  ~Var() { VariantClear(&v); }
  // Passing the length keeps embedded NULs: L"a\0b" with length 3 stays three units instead of
  // ending at the first zero. The Var owns the BSTR and frees it.
  static Var Str(const std::wstring& s) {
    Var r;
    r.v.vt = VT_BSTR;
    r.v.bstrVal = SysAllocStringLen(s.data(), UINT(s.size()));
    return r;
  }
  // Takes the bits and empties the source; if both kept them, the two destructors would free one
  // BSTR twice. Declaring the moves also removes the copy constructor, which is why argument lists
  // are built by push_back and not from braces.
  Var(Var&& o) noexcept : v(o.v) { VariantInit(&o.v); }
  // The swap leaves the old value in o, which clears it when it is destroyed.
  Var& operator=(Var&& o) noexcept {
    std::swap(v, o.v);
    return *this;
  }
  VARIANT v;
};

// The tag is set before the setter fills the matching union member. VariantClear later frees a
// BSTR or releases a VT_DISPATCH pointer stored here, but leaves the target of a VT_BYREF alone,
// so that target needs its own owner.
Var Of(VARTYPE type, auto set) {
  Var r;
  r.v.vt = type;
  set(r.v);
  return r;
}

// The rules shown: a whole double within the int32 range becomes an int32, so 42.0 gives 42, while
// 2147483648.0, one past the largest int32, stays a double. -0.0 stays a double too, as an int32
// would lose its sign. A lone surrogate becomes U+FFFD, a null BSTR an empty string and a null
// object undefined.
TEST(ScriptVariant, DecodesWithTheWebKitBridgesTyping) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  // Declared before the table because the last case points at it without owning it.
  Var nested = Var::Str(L"in");
  struct Case {
    Var value;
    ScriptValue expected;
  };
  Case cases[] = {
      {Var::Str(L"\u68a6a"), std::string("\xE6\xA2\xA6" "a")},
      {Var::Str(std::wstring(L"a\0b", 3)), std::string("a\0b", 3)},
      {Var::Str(L"\xD83D\xDE00"), std::string("\xF0\x9F\x98\x80")},
      {Var::Str(L"a\xD800"), std::string("a\xEF\xBF\xBD")},
      {Of(VT_BSTR, [](VARIANT& v) { v.bstrVal = nullptr; }), std::string()},
      {Of(VT_I4, [](VARIANT& v) { v.lVal = -2147483647 - 1; }), std::int32_t(-2147483647 - 1)},
      {Of(VT_I2, [](VARIANT& v) { v.iVal = -7; }), std::int32_t(-7)},
      {Of(VT_UI4, [](VARIANT& v) { v.ulVal = 4294967295u; }), 4294967295.0},
      {Of(VT_R8, [](VARIANT& v) { v.dblVal = 42.0; }), std::int32_t(42)},
      {Of(VT_R8, [](VARIANT& v) { v.dblVal = 2147483648.0; }), 2147483648.0},
      {Of(VT_R8, [](VARIANT& v) { v.dblVal = 0.5; }), 0.5},
      {Of(VT_R8, [](VARIANT& v) { v.dblVal = -0.0; }), -0.0},
      {Of(VT_R8, [&](VARIANT& v) { v.dblVal = inf; }), inf},
      {Of(VT_R8, [&](VARIANT& v) { v.dblVal = -inf; }), -inf},
      {Of(VT_BOOL, [](VARIANT& v) { v.boolVal = VARIANT_TRUE; }), true},
      {Of(VT_BOOL, [](VARIANT& v) { v.boolVal = VARIANT_FALSE; }), false},
      {Of(VT_NULL, [](VARIANT&) {}), nullptr},
      {Var(), std::monostate{}},
      {Of(VT_DISPATCH, [](VARIANT& v) { v.pdispVal = nullptr; }), std::monostate{}},
      {Of(VT_BYREF | VT_VARIANT, [&](VARIANT& v) { v.pvarVal = &nested.v; }), std::string("in")},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const ScriptValue got = FromVariant(cases[i].value.v);
    // Stops at a wrong type, since std::get below would throw on a different alternative.
    ASSERT_EQ(got.index(), cases[i].expected.index()) << "case " << i;
    if (const auto* d = std::get_if<double>(&got)) {
      // -0.0 == 0.0 holds, so the equality check alone would miss a lost sign.
      EXPECT_EQ(std::signbit(*d), std::signbit(std::get<double>(cases[i].expected))) << "case " << i;
    }
    EXPECT_EQ(got, cases[i].expected) << "case " << i;
  }
  // NaN is unequal to itself and cannot go through the table's EXPECT_EQ.
  Var notANumber = Of(VT_R8, [&](VARIANT& v) { v.dblVal = nan; });
  const ScriptValue got = FromVariant(notANumber.v);
  ASSERT_TRUE(std::holds_alternative<double>(got));
  EXPECT_TRUE(std::isnan(std::get<double>(got)));
}

TEST(ScriptVariant, ValuesGoBackToScriptAsTheirOwnTypes) {
  // The length 5 counts 'a', the NUL and the three UTF-8 bytes of one character; without it the
  // string would end at the NUL.
  const ScriptValue values[] = {std::monostate{}, nullptr, true, std::int32_t(-5), -0.0, std::string("a\0\xE6\xA2\xA6", 5)};
  for (const ScriptValue& value : values) {
    Var out;
    ASSERT_TRUE(mshtml::ToVariant(value, &out.v));
    // Variant equality compares the alternative as well as the value, so -0.0 coming back as the
    // int32 0 would fail here.
    EXPECT_EQ(FromVariant(out.v), value) << value.index();
  }
  // A byte that is not valid UTF-8 does not make the conversion fail: 0xFF goes out as U+FFFD, and
  // the text before it is kept.
  Var bad;
  ASSERT_TRUE(mshtml::ToVariant(std::string("a\xFF"), &bad.v));
  EXPECT_EQ(FromVariant(bad.v), ScriptValue(std::string("a\xEF\xBF\xBD")));
}

// DISPPARAMS as script makes them: positional arguments last first, after
// the named ones.
struct Params {
  // Named slots go in first, then the script arguments in reverse: {"first", 2} with one named
  // argument is laid out as [empty, 2, "first"]. The vector is taken by value so that the
  // move-only Vars can be moved out of it.
  explicit Params(std::vector<Var> scriptOrder, UINT named = 0) {
    for (UINT i = 0; i < named; ++i) all.push_back(Var());
    for (auto it = scriptOrder.rbegin(); it != scriptOrder.rend(); ++it) all.push_back(std::move(*it));
    for (Var& a : all) raw.push_back(a.v);
    dispids.assign(named, DISPID_THIS);
    // Set last, because it stores pointers into raw and dispids, and a later push_back could move
    // their buffers.
    params = {raw.data(), named ? dispids.data() : nullptr, UINT(raw.size()), named};
  }
  std::vector<Var> all;
  // Bitwise copies of the VARIANTs in all, which remains the owner. Clearing these as well would
  // free the strings twice.
  std::vector<VARIANT> raw;
  std::vector<DISPID> dispids;
  DISPPARAMS params{};
};

std::wstring Repeat(const std::wstring& s, std::size_t n) {
  std::wstring out;
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

TEST(ScriptVariant, ArgumentsInScriptOrderWithinTheBridgesLimits) {
  std::vector<Var> args;
  args.push_back(Var::Str(L"first"));
  args.push_back(Of(VT_I4, [](VARIANT& v) { v.lVal = 2; }));
  // Three VARIANTs are passed but two values are expected back: the DISPID_THIS slot is not a
  // script argument and must be dropped.
  Params withThis(std::move(args), 1);
  std::string why;
  auto decoded = mshtml::DecodeArguments(withThis.params, &why);
  ASSERT_TRUE(decoded) << why;
  EXPECT_EQ(*decoded, (std::vector<ScriptValue>{std::string("first"), std::int32_t(2)}));

  // The string limit counts characters, not UTF-16 units, so the first case passes with twice this
  // many units. Each limit is tried at its exact value, which is accepted, and at one more, which
  // is refused with a message.
  const std::size_t most = hostrequest::kMaxStringCharacters;
  struct Case {
    std::wstring text;
    std::size_t count;
    const char* why;
  } cases[] = {
      {Repeat(L"\xD83D\xDE00", most), 1, nullptr},  // a pair is one character
      {Repeat(L"x", most + 1), 1, "host call refused: argument 1 is longer than 255 characters"},
      {L"", hostrequest::kMaxArguments, nullptr},
      {L"", hostrequest::kMaxArguments + 1, "host call refused: more than 32 arguments"},
  };
  for (const Case& c : cases) {
    std::vector<Var> list;
    for (std::size_t i = 0; i < c.count; ++i) list.push_back(Var::Str(c.text));
    Params p(std::move(list));
    why.clear();
    const auto got = mshtml::DecodeArguments(p.params, &why);
    EXPECT_EQ(got.has_value(), c.why == nullptr) << c.count;
    if (c.why) {
      EXPECT_EQ(why, c.why);
    } else {
      EXPECT_EQ(got->size(), c.count);
    }
  }
}

// window.external as script drives it: a name looked up, then called.
class HostObjectTest : public testing::Test {
 protected:
  // The link stands in for the browser: mayCall judges the document's address, has judges the
  // name, and call records the arguments and answers "ok". Both comparisons are exact.
  void SetUp() override {
    auto link = std::make_shared<mshtml::HostLink>();
    link->mayCall = [this](std::string_view origin) { return allowed && origin == "http://game.test/"; };
    link->has = [](std::string_view name) { return name == "JsCallClient"; };
    link->call = [this](std::string_view, const std::vector<ScriptValue>& args) -> std::optional<ScriptValue> {
      received = args;
      return std::string("ok");
    };
    m_link = link;
    // The address given here is what mayCall receives. The test below shows it being asked at the
    // call as well as at the lookup.
    external = mshtml::HostDispatch::New(m_link, "http://game.test/");
  }
  void TearDown() override { external->Release(); }

  HRESULT Lookup(const wchar_t* name, DISPID* id) {
    // GetIDsOfNames takes writable strings, so the literal is copied first.
    std::wstring n = name;
    LPOLESTR names[] = {n.data()};
    return external->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, id);
  }

  // Cleared by a test to play a document that has left the permitted site.
  bool allowed = true;
  // Still empty after a refused call, which proves that the host function was not reached.
  std::vector<ScriptValue> received;
  std::shared_ptr<const mshtml::HostLink> m_link;
  IDispatch* external = nullptr;
};

TEST_F(HostObjectTest, NamesTheHostHasAreCalledWithTypedArguments) {
  DISPID id = 0;
  ASSERT_EQ(Lookup(L"JsCallClient", &id), S_OK);
  std::vector<Var> args;
  args.push_back(Var::Str(L"close"));
  // The whole double 3.0 must reach the host as the int32 3, as in the decoding table.
  args.push_back(Of(VT_R8, [](VARIANT& v) { v.dblVal = 3.0; }));
  Params p(std::move(args));
  Var result;
  EXCEPINFO exception{};
  ASSERT_EQ(external->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &p.params, &result.v, &exception, nullptr), S_OK);
  EXPECT_EQ(received, (std::vector<ScriptValue>{std::string("close"), std::int32_t(3)}));
  EXPECT_EQ(FromVariant(result.v), ScriptValue(std::string("ok")));

  EXPECT_EQ(Lookup(L"jscallclient", &id), DISP_E_UNKNOWNNAME);  // case-sensitive
  EXPECT_EQ(Lookup(L"toString", &id), DISP_E_UNKNOWNNAME);
}

TEST_F(HostObjectTest, OutOfScopeDocumentsFindNothingAndRefusedArgumentsThrow) {
  DISPID id = 0;
  ASSERT_EQ(Lookup(L"JsCallClient", &id), S_OK);
  // One argument over the limit, all of them undefined, so that only their count can be the reason
  // for the refusal.
  std::vector<Var> tooMany(hostrequest::kMaxArguments + 1);
  Params many(std::move(tooMany));
  EXCEPINFO exception{};
  EXPECT_EQ(external->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &many.params, nullptr, &exception, nullptr),
            DISP_E_EXCEPTION);
  EXPECT_EQ(fw::win32::Narrow(exception.bstrDescription ? exception.bstrDescription : L""),
            "host call refused: more than 32 arguments");
  // The strings that Invoke puts into EXCEPINFO belong to the caller, who has to free them.
  SysFreeString(exception.bstrSource);
  SysFreeString(exception.bstrDescription);
  EXPECT_TRUE(received.empty());

  // The top document left the game's site after the name was looked up.
  allowed = false;
  // An empty argument list rules out a refusal over arguments; what is left is the address check,
  // made again although the id was valid when it was looked up.
  Params none({});
  EXPECT_EQ(external->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &none.params, nullptr, nullptr, nullptr),
            DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(Lookup(L"JsCallClient", &id), DISP_E_UNKNOWNNAME);
  // Permission is restored so that the next failure can only come from the dropped link.
  allowed = true;
  // The browser went: the object it handed out knows nothing any more.
  m_link.reset();
  EXPECT_EQ(Lookup(L"JsCallClient", &id), DISP_E_UNKNOWNNAME);
}

TEST(ClientSite, AnswersTheControlAsTheOptionsSay) {
  struct Case {
    // The two rows set each option both ways. S_FALSE, or "not supported" for script errors,
    // leaves the matter to the control's own handling; S_OK tells it that the host has dealt with
    // it.
    mshtml::UiOptions options;
    HRESULT contextMenu;
    DWORD scrollFlag;
    HRESULT scriptError;
    HRESULT message;
  } cases[] = {
      {{true, true, false}, S_FALSE, 0, OLECMDERR_E_NOTSUPPORTED, S_FALSE},
      {{false, false, true}, S_OK, DOCHOSTUIFLAG_SCROLL_NO, S_OK, S_OK},
  };
  const GUID docHost = {0xf38bc242, 0xb950, 0x11d1, {0x89, 0x18, 0x00, 0xc0, 0x4f, 0xc2, 0xc8, 0x36}};
  for (const Case& c : cases) {
    auto shared = std::make_shared<mshtml::Shared>();
    shared->options = c.options;
    auto link = std::make_shared<mshtml::HostLink>();
    // This link permits everything, so the failed lookup further down can only come from the
    // document having no known address.
    link->mayCall = [](std::string_view) { return true; };
    link->has = [](std::string_view) { return true; };
    shared->host = link;
    mshtml::ClientSite* site = mshtml::ClientSite::New(shared);
    IDocHostUIHandler* ui = nullptr;
    // QueryInterface adds a reference, so ui and site are released separately.
    ASSERT_EQ(site->QueryInterface(IID_IDocHostUIHandler, reinterpret_cast<void**>(&ui)), S_OK);
    EXPECT_EQ(ui->ShowContextMenu(0, nullptr, nullptr, nullptr), c.contextMenu);
    DOCHOSTUIINFO info{};
    info.cbSize = sizeof(info);
    ASSERT_EQ(ui->GetHostInfo(&info), S_OK);
    // Masked to two flags, so that others the site may set do not matter. The border flag is
    // expected in both rows, the scroll flag only in the second.
    EXPECT_EQ(info.dwFlags & (DOCHOSTUIFLAG_NO3DBORDER | DOCHOSTUIFLAG_SCROLL_NO),
              DOCHOSTUIFLAG_NO3DBORDER | c.scrollFlag);
    // A document the site serves itself has no known address: its
    // window.external answers no name, whatever the host would allow.
    IDispatch* external = nullptr;
    ASSERT_EQ(ui->GetExternal(&external), S_OK);
    std::wstring name = L"JsCallClient";
    LPOLESTR names[] = {name.data()};
    DISPID id = 0;
    EXPECT_EQ(external->GetIDsOfNames(IID_NULL, names, 1, 0, &id), DISP_E_UNKNOWNNAME);
    external->Release();
    ui->Release();

    Var keepRunning;
    EXPECT_EQ(site->Exec(&docHost, OLECMDID_SHOWSCRIPTERROR, 0, nullptr, &keepRunning.v), c.scriptError);
    // When the site takes the error over, it must also store true in the output, which tells the
    // control to go on running scripts.
    if (c.scriptError == S_OK) {
      EXPECT_EQ(FromVariant(keepRunning.v), ScriptValue(true));
    }
    // Zero is no button's id, so finding IDCANCEL shows that the site wrote the answer: a
    // swallowed OK/Cancel question counts as cancelled.
    LRESULT answer = 0;
    EXPECT_EQ(site->ShowMessage(nullptr, nullptr, nullptr, MB_OKCANCEL, nullptr, 0, &answer), c.message);
    if (c.message == S_OK) {
      EXPECT_EQ(answer, IDCANCEL);
    }
    site->Release();
  }
}

TEST(ClientSite, DocumentsOfAKnownAddressGetTheirOwnHostObject) {
  auto shared = std::make_shared<mshtml::Shared>();
  std::string asked;
  auto link = std::make_shared<mshtml::HostLink>();
  // Refuses but records the address. The lookup therefore fails, and asked shows that the decision
  // was made on the frame's own address. has accepts any name, so it cannot be the cause.
  link->mayCall = [&](std::string_view origin) { asked = origin; return false; };
  link->has = [](std::string_view) { return true; };
  shared->host = link;
  IDocHostUIHandler* handler = mshtml::DocumentHandler::New(shared, "https://frame.other.test/x");
  IDispatch* external = nullptr;
  ASSERT_EQ(handler->GetExternal(&external), S_OK);
  ASSERT_NE(external, nullptr);
  std::wstring name = L"f";
  LPOLESTR names[] = {name.data()};
  DISPID id = 0;
  EXPECT_EQ(external->GetIDsOfNames(IID_NULL, names, 1, 0, &id), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(asked, "https://frame.other.test/x");
  external->Release();
  handler->Release();
}

// The control's events as it raises them: DISPPARAMS last first, by-reference
// Cancel flags. Any IDispatch stands for the top browser or a frame's.
TEST(EventSink, FramesAreToldApartAndNewWindowsGoToTheUsersBrowser) {
  // Neither object is called as a host; they only supply two distinct identities for the sink to
  // tell apart.
  IDispatch* top = mshtml::HostDispatch::New({}, "");
  IDispatch* frame = mshtml::HostDispatch::New({}, "");
  auto shared = std::make_shared<mshtml::Shared>();
  // Marks the top browser: an event whose browser argument is this object is reported as top, any
  // other as a frame's.
  shared->control = top;
  std::vector<std::string> asked;
  // Returning true cancels the navigation, so the one aimed at "main" is expected to come back
  // with its Cancel flag set.
  shared->events.beforeNavigate = [&](const std::string& url, const std::string& target, bool isTop) {
    asked.push_back(url + " " + target + (isTop ? " top" : " frame"));
    return target == "main";
  };
  std::vector<std::string> opened;
  // Replaces the opener for the whole process, so no real browser is started. It captures a local
  // by reference and must be taken out before the test returns.
  fw::SetShellOpener([&](const std::string& url) {
    opened.push_back(url);
    return true;
  });
  mshtml::EventSink* sink = mshtml::EventSink::New(shared);

  auto byRef = [](VARIANT* to) { return Of(VT_BYREF | VT_VARIANT, [&](VARIANT& v) { v.pvarVal = to; }); };
  // Callers list the arguments in the event's documented order; Params reverses them.
  auto fire = [&](DISPID id, std::vector<Var> args) {
    Params p(std::move(args));
    return sink->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &p.params, nullptr, nullptr, nullptr);
  };
  struct Navigation {
    IDispatch* browser;
    const wchar_t* url;
    const wchar_t* target;
    VARIANT_BOOL cancel;
  } navigations[] = {
      {top, L"http://127.0.0.1/a", L"", VARIANT_FALSE},
      {frame, L"http://127.0.0.2/b", L"main", VARIANT_TRUE},
  };
  for (const Navigation& n : navigations) {
    // These stay alive in the loop body until the event has been handled, because the arguments
    // only point at them. One empty VARIANT serves the three parameters not under test.
    Var url = Var::Str(n.url), target = Var::Str(n.target), empty;
    VARIANT_BOOL cancel = VARIANT_FALSE;
    std::vector<Var> args;
    args.push_back(Of(VT_DISPATCH, [&](VARIANT& v) { v.pdispVal = n.browser; }));
    args.push_back(byRef(&url.v));
    args.push_back(byRef(&empty.v));
    args.push_back(byRef(&target.v));
    args.push_back(byRef(&empty.v));
    args.push_back(byRef(&empty.v));
    args.push_back(Of(VT_BYREF | VT_BOOL, [&](VARIANT& v) { v.pboolVal = &cancel; }));
    n.browser->AddRef();  // the Var releases what it holds
    ASSERT_EQ(fire(DISPID_BEFORENAVIGATE2, std::move(args)), S_OK);
    EXPECT_EQ(cancel, n.cancel);
  }
  // The two spaces in the first entry surround its empty target name.
  EXPECT_EQ(asked, (std::vector<std::string>{"http://127.0.0.1/a  top", "http://127.0.0.2/b main frame"}));

  for (const wchar_t* url : {L"https://127.0.0.1/pay", L"javascript:open()"}) {
    VARIANT_BOOL cancel = VARIANT_FALSE;
    IDispatch* created = nullptr;
    std::vector<Var> args;
    args.push_back(Of(VT_BYREF | VT_DISPATCH, [&](VARIANT& v) { v.ppdispVal = &created; }));
    args.push_back(Of(VT_BYREF | VT_BOOL, [&](VARIANT& v) { v.pboolVal = &cancel; }));
    args.push_back(Of(VT_I4, [](VARIANT& v) { v.lVal = 0; }));
    args.push_back(Var::Str(L"http://127.0.0.1/"));
    args.push_back(Var::Str(url));
    ASSERT_EQ(fire(DISPID_NEWWINDOW3, std::move(args)), S_OK);
    // Both new windows are cancelled inside the control, but only the https address reaches the
    // opener; the javascript one is dropped.
    EXPECT_EQ(cancel, VARIANT_TRUE);
  }
  EXPECT_EQ(opened, std::vector<std::string>{"https://127.0.0.1/pay"});

  fw::SetShellOpener({});
  // The sink goes first, while the browser that its shared state points to still exists.
  sink->Release();
  frame->Release();
  top->Release();
}

}  // namespace
