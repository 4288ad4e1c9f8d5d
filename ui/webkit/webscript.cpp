/*
 * Builds script source from values, runs it in a view and turns the result back into a value.
 * Reference and Literal supply the parts of a call's text. Evaluate starts the script and turns
 * the main loop until OnEvaluated has stored the outcome, which FromScript converts, or the time
 * is up. Other events are handled during that wait, so the caller can be entered again before
 * Evaluate returns.
 */
#include "ui/webkit/webscript.h"

#include <jsc/jsc.h>
#include <webkit2/webkit2.h>

#include <cmath>
#include <cstdio>
#include <memory>

#include "platform/scheduledcall.h"

namespace webscript {

namespace {

// Seventeen significant digits let any finite double read back as the same value. The longest
// texts, such as -1.7976931348623157e+308, have 24 characters and fit the buffer.
std::string NumberText(double d) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", d);
  return buf;
}

// The whole string. The engine's conversion to UTF-8 stops at a lone
// surrogate, so the string is made well formed first (each one becomes
// U+FFFD, as on the bridge); its length comes with it, so a NUL stays.
std::string StringOf(JSCValue* value) {
  JSCContext* context = jsc_value_get_context(value);
  // An engine without toWellFormed gives no string here; the original value is then converted as
  // it is.
  g_autoptr(JSCValue) convert =
      context ? jsc_context_evaluate(context, "(function (s) { return s.toWellFormed(); })", -1) : nullptr;
  g_autoptr(JSCValue) wellFormed = convert && jsc_value_is_function(convert)
                                       ? jsc_value_function_call(convert, JSC_TYPE_VALUE, value, G_TYPE_NONE)
                                       : nullptr;
  g_autoptr(GBytes) bytes =
      jsc_value_to_string_as_bytes(wellFormed && jsc_value_is_string(wellFormed) ? wellFormed : value);
  gsize size = 0;
  const void* data = bytes ? g_bytes_get_data(bytes, &size) : nullptr;
  return data ? std::string(static_cast<const char*>(data), size) : std::string();
}

// One evaluation; the engine's callback may come after the waiter gave up,
// so both hold it.
struct Evaluation {
  // Set for failures too: done with an empty value means the script threw or gave no result, and
  // error holds the reason.
  bool done = false;
  std::optional<ScriptValue> value;
  std::string error;
};

void OnEvaluated(GObject* source, GAsyncResult* res, gpointer data) {
  // Takes over the heap-held pointer that Evaluate passed, so this share of the state is released
  // on every way out, even when Evaluate has long returned.
  std::unique_ptr<std::shared_ptr<Evaluation>> holder(static_cast<std::shared_ptr<Evaluation>*>(data));
  Evaluation& e = **holder;
  g_autoptr(GError) error = nullptr;
  g_autoptr(JSCValue) value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), res, &error);
  if (value)
    e.value = FromScript(value);
  else
    e.error = error ? error->message : "the engine gave no value and no reason";
  e.done = true;
}

}  // namespace

std::optional<ScriptValue> Evaluate(WebKitWebView* view, const std::string& script, int timeoutMs,
                                    std::string* error) {
  auto state = std::make_shared<Evaluation>();
  webkit_web_view_evaluate_javascript(view, script.c_str(), gssize(script.size()), nullptr, nullptr, nullptr,
                                      OnEvaluated, new std::shared_ptr<Evaluation>(state));
  bool timedOut = false;
  fw::ScheduledCall timer;
  timer.After(unsigned(timeoutMs), [&timedOut] {
    timedOut = true;
    return false;
  });
  while (!state->done && !timedOut) g_main_context_iteration(nullptr, TRUE);
  // Looks at done, not timedOut: an answer that arrives in the same loop turn as the timeout still
  // counts. After a real timeout the late callback writes only to the shared state, never to this
  // stack frame.
  if (!state->done) {
    if (error) *error = "no answer from the page within " + std::to_string(timeoutMs) + " ms";
    return std::nullopt;
  }
  if (!state->value && error) *error = state->error;
  return state->value;
}

// With no callback, neither the result nor a script exception is reported. CallPageFunction takes
// this way while IsWaitingForHost holds.
void EvaluateLater(WebKitWebView* view, const std::string& script) {
  webkit_web_view_evaluate_javascript(view, script.c_str(), gssize(script.size()), nullptr, nullptr, nullptr, nullptr,
                                      nullptr);
}

ScriptValue FromScript(JSCValue* value) {
  if (!value || jsc_value_is_undefined(value)) return {};
  if (jsc_value_is_null(value)) return nullptr;
  if (jsc_value_is_boolean(value)) return bool(jsc_value_to_boolean(value));
  if (jsc_value_is_string(value)) return StringOf(value);
  if (jsc_value_is_number(value)) {
    const double d = jsc_value_to_double(value);
    // Whole numbers in the 32-bit range become integers: 3.0 gives 3, while 2147483648 stays a
    // double. NaN fails the first comparison and infinities the range. Negative zero stays a
    // double because an integer would lose its sign.
    if (std::trunc(d) == d && d >= -2147483648.0 && d <= 2147483647.0 && !(d == 0 && std::signbit(d)))
      return std::int32_t(d);
    return d;
  }
  return {};  // objects have no counterpart here
}

// Only ASCII letters, digits, _ and $ count as an identifier. Anything else becomes one quoted
// window property: "a.b" gives window["a.b"], a single name with a dot and not a path, and an
// empty name gives window[""].
std::string Reference(std::string_view name) {
  static constexpr std::string_view kReserved[] = {
      "break", "case", "catch", "class", "const", "continue", "debugger", "default", "delete", "do", "else",
      "enum", "export", "extends", "false", "finally", "for", "function", "if", "import", "in", "instanceof",
      "new", "null", "return", "super", "switch", "this", "throw", "true", "try", "typeof", "var", "void",
      "while", "with", "yield", "let", "static", "await", "implements", "interface", "package", "private",
      "protected", "public", "arguments", "eval", "undefined", "NaN", "Infinity"};
  bool identifier = !name.empty() && !(name[0] >= '0' && name[0] <= '9');
  for (char c : name) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$')) {
      identifier = false;
      break;
    }
  }
  // These words pass the character test, but most of them would be a syntax error as a bare
  // reference.
  for (std::string_view r : kReserved)
    if (name == r) identifier = false;
  return identifier ? std::string(name) : "window[" + JsonString(name) + "]";
}

std::string Literal(const ScriptValue& value) {
  struct Visitor {
    std::string operator()(std::monostate) const { return "undefined"; }
    std::string operator()(std::nullptr_t) const { return "null"; }
    std::string operator()(bool b) const { return b ? "true" : "false"; }
    std::string operator()(std::int32_t n) const { return std::to_string(n); }
    std::string operator()(double d) const {
      // The C library's text for NaN and infinity is no script literal, so these are spelled out
      // by hand.
      if (std::isnan(d)) return "NaN";
      if (std::isinf(d)) return d > 0 ? "Infinity" : "-Infinity";
      if (d == 0 && std::signbit(d)) return "-0";
      return NumberText(d);
    }
    std::string operator()(const std::string& s) const { return JsonString(s); }
  };
  return std::visit(Visitor{}, value);
}

}  // namespace webscript
