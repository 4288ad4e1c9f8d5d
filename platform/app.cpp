// The one application object.
#include "platform/app.h"

namespace fw {

namespace {
App* g_app = nullptr;
}

App::App() { g_app = this; }

App::~App() {
  if (g_app == this) g_app = nullptr;
}

App* App::Get() { return g_app; }

}  // namespace fw
