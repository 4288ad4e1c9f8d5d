/*
 * Builds the script object whose JsCallClient forwards its arguments to the dialog and returns an
 * empty value.
 */
#include "game/clientcall.h"

#include "game/gamedialog.h"

namespace game {

HostObject ClientCallObject(CGameDialog& dialog) {
  HostObject host;
  host["JsCallClient"] = [&dialog](const std::vector<ScriptValue>& args) {
    dialog.OnJsCallClient(args);
    return ScriptValue{};
  };
  return host;
}

}  // namespace game
