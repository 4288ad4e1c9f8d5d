#pragma once
// The game page's window.external: JsCallClient only, acting on the game
// window that installs it by a code.
#include "ui/webbrowser.h"

class CGameDialog;

namespace game {

// JsCallClient hands its arguments to `dialog` and answers undefined,
// whatever happens. The dialog owns the browser the object is given to, so
// it outlives every call.
HostObject ClientCallObject(CGameDialog& dialog);

}  // namespace game
