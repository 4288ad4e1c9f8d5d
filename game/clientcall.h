#pragma once
// The game page's window.external: JsCallClient only, acting on the current
// game window by a code.
#include <functional>

#include "ui/webbrowser.h"

class CGameDialog;

namespace game {

// How the host object finds the window it acts on: the application's
// current game window, or null when there is none.
using WindowFinder = std::function<CGameDialog*()>;

// JsCallClient hands its arguments to the window `finder` gives (nothing
// without one) and answers undefined, whatever happens.
HostObject ClientCallObject(WindowFinder finder);

}  // namespace game
