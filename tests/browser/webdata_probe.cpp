// The client's web data set-up in a process of its own, for the web data
// tests: the folders are named after this executable, as the client names
// them; one page loads in a browser and the process ends when it is
// complete. Exit status: 0 page complete, 1 page not complete within 20 s,
// 2 bad use or no display, 3 the folders could not be set up.
#include <gdk/gdk.h>
#include <gtk/gtk.h>

#include <string>

#include "package/shortcut.h"
#include "package/webdatafolders.h"
#include "platform/window.h"
#include "ui/webbrowser.h"

int main(int argc, char** argv) {
  gdk_set_allowed_backends("x11");
  if (argc != 2 || !gtk_init_check(&argc, &argv)) return 2;
  const std::string url = argv[1];
  const app::WebDataFolders folders = app::WebDataFoldersOf(shortcut::ExecutablePath());
  if (!CWebBrowser::SetDataFolders(folders.data, folders.cache)) return 3;

  fw::Window owner;
  if (!owner.CreateEx(0, "probe", fw::WS_POPUP | fw::WS_VISIBLE, fw::Rect{0, 0, 320, 200}, nullptr)) return 2;
  CWebBrowser browser;
  if (!browser.Create(fw::WS_CHILD | fw::WS_VISIBLE, fw::Rect{0, 0, 320, 200}, &owner, 150)) return 2;
  bool complete = false;
  owner.SetEventSink(150, kDocumentComplete, [&](fw::ChildEvent& ev) { complete = complete || ev.url == url; });
  browser.Navigate(url.c_str());
  return fw::RunLoopUntil([&] { return complete; }, 20000) ? 0 : 1;
}
