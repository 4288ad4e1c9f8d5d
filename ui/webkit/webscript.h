#pragma once
// Script values and JavaScript text for the engine: evaluation in a page
// with a waited-for answer, literals and references.
//
// UI thread only.
#include <optional>
#include <string>
#include <string_view>

#include "ui/hostrequest.h"
#include "ui/scriptvalue.h"

typedef struct _WebKitWebView WebKitWebView;
typedef struct _JSCValue JSCValue;

namespace webscript {

// Evaluates `script` in the top document's page world and waits, running
// the main loop, up to timeoutMs for its value. Nothing on a script
// exception or timeout (`error` says which).
std::optional<ScriptValue> Evaluate(WebKitWebView* view, const std::string& script, int timeoutMs,
                                    std::string* error = nullptr);
// Evaluates without waiting.
void EvaluateLater(WebKitWebView* view, const std::string& script);

// The value a script value of the engine stands for.
ScriptValue FromScript(JSCValue* value);
// `name` as a global reference in script: the bare name when it is an
// identifier (so let and const globals are found), else a window property.
std::string Reference(std::string_view name);
// A script literal for a value.
std::string Literal(const ScriptValue& value);
// A JSON (and script) string literal: the bridge's own.
using hostrequest::JsonString;

}  // namespace webscript
