#include "game/clientcall.h"

#include "game/gamedialog.h"

namespace game {

HostObject ClientCallObject(WindowFinder finder) {
  HostObject host;
  host["JsCallClient"] = [finder = std::move(finder)](const std::vector<ScriptValue>& args) {
    if (CGameDialog* dialog = finder ? finder() : nullptr) dialog->OnJsCallClient(args);
    return ScriptValue{};
  };
  return host;
}

}  // namespace game
