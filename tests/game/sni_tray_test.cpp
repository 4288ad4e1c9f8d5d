// The boss key's icon as a StatusNotifierItem: the game window in this
// process on a real X display, on a private session bus (dbus-daemon started
// by this test's main) with a watcher of the test's own; the test calls the
// item as a panel does. Without a panel that shows such items the icon goes
// to the XEmbed tray (trayer), and without either the window stays.
#include <gio/gio.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "package/launcherconfig.h"
#include "game/gamedialog.h"
#include "platform/bitmap.h"
#include "platform/menu.h"
#include "platform/text.h"
#include "tests/browser/testserver.h"
#include "tests/game/desktop.h"
#include "tests/game/sessionbus.h"
#include "tests/support/testsupport.h"
#include "tests/window/testenv.h"

using namespace fw;
using namespace testenv;
using sessionbus::PanelCall;
using sessionbus::Watcher;

namespace {

std::string g_busAddress;

constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";

// What the right-click menu looked like once it was on screen.
struct MenuSeen {
  bool shown = false;
  bool viewable = false;
  Point origin;
  std::string firstEntry;
};

class SniTrayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    panel = sessionbus::Connect(g_busAddress, &error);
    ASSERT_TRUE(panel) << error;
    ASSERT_TRUE(server.Start());
    server.AddFile("/game.html", "<!DOCTYPE html><html><body style='background:rgb(30,60,200)'></body></html>");
  }
  void TearDown() override {
    Menu::SetShownHook({});
    if (dialog) dialog->DestroyWindow();
    dialog.reset();
    Settle(50);
    if (panel) g_object_unref(panel);
  }

  bool Open() {
    testsupport::WritePacked(dir / "exe", testsupport::ReadFile(testsupport::LauncherBinary()),
                             testsupport::DemoSkinEntries());
    config = std::make_unique<LauncherConfig>();
    if (!config->GetArchive().OpenFile(dir / "exe") || !config->LoadIni("config/cg.txt") || !config->Parse()) {
      return false;
    }
    dialog = std::make_unique<CGameDialog>(*config);
    dialog->SetGameUrl(server.Url("/game.html"));
    if (!dialog->Create()) return false;
    dialog->ShowWindow(SW_SHOW);
    return WaitFor([&] { return dialog->IsWindowVisible(); });
  }

  const TrayIcon& tray() const { return dialog->GetTrayIcon(); }

  // The item's answer to a panel's call; fails the test when there is none.
  GVariant* Call(const std::string& item, const char* interface, const char* method, GVariant* params) {
    std::string error;
    GVariant* reply = PanelCall(panel, item, kItemPath, interface, method, params, &error);
    EXPECT_TRUE(reply) << method << ": " << error;
    return reply;
  }

  // A panel's click on the item.
  void Press(const std::string& item, const char* method, int x, int y) {
    if (GVariant* reply = Call(item, kItemInterface, method, g_variant_new("(ii)", x, y))) g_variant_unref(reply);
  }

  // Waits for the watcher's first registration and returns the service registered.
  std::string Registered(const Watcher& watcher) {
    EXPECT_TRUE(WaitFor([&] { return !watcher.Registrations().empty() && tray().IsEmbedded(); }, 5000))
        << "the item never registered";
    const auto regs = watcher.Registrations();
    return regs.empty() ? "" : regs.front().service;
  }

  testsupport::TempDir dir{"sni-tray"};
  TestServer server;
  std::unique_ptr<LauncherConfig> config;
  std::unique_ptr<CGameDialog> dialog;
  GDBusConnection* panel = nullptr;
};

TEST_F(SniTrayTest, BossKeyRegistersAnItemThatShowsTheGameAndOpensTheCloseMenu) {
  Watcher watcher(g_busAddress, true);
  ASSERT_TRUE(watcher.WaitReady()) << watcher.why();
  ASSERT_TRUE(Open());
  dialog->HideToTray();
  EXPECT_FALSE(dialog->IsWindowVisible());
  ASSERT_EQ(tray().GetKind(), TrayIcon::Kind::StatusNotifier);
  const std::string item = Registered(watcher);
  ASSERT_FALSE(item.empty());
  // Registered by its own well-known name, which the item's connection owns.
  EXPECT_EQ(item.rfind("org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-", 0), 0u) << item;
  EXPECT_EQ(sessionbus::NameOwner(panel, item), watcher.Registrations().front().sender);

  // What a panel reads.
  g_autoptr(GVariant) all = Call(item, "org.freedesktop.DBus.Properties", "GetAll", g_variant_new("(s)", kItemInterface));
  ASSERT_TRUE(all);
  g_autoptr(GVariant) props = g_variant_get_child_value(all, 0);
  auto text = [&](const char* name) {
    g_autoptr(GVariant) v = g_variant_lookup_value(props, name, G_VARIANT_TYPE_STRING);
    return v ? std::string(g_variant_get_string(v, nullptr)) : "(missing)";
  };
  EXPECT_EQ(text("Title"), "梦幻演示 微端");
  EXPECT_EQ(text("Status"), "Active");
  EXPECT_EQ(text("Category"), "ApplicationStatus");
  EXPECT_NE(text("Id"), "");
  g_autoptr(GVariant) isMenu = g_variant_lookup_value(props, "ItemIsMenu", G_VARIANT_TYPE_BOOLEAN);
  ASSERT_TRUE(isMenu);
  EXPECT_FALSE(g_variant_get_boolean(isMenu)) << "a left click must activate, not open a menu";
  g_autoptr(GVariant) tip = g_variant_lookup_value(props, "ToolTip", G_VARIANT_TYPE("(sa(iiay)ss)"));
  ASSERT_TRUE(tip);
  const gchar* tipTitle = nullptr;
  g_variant_get_child(tip, 2, "&s", &tipTitle);
  EXPECT_STREQ(tipTitle, "梦幻演示");

  // The icon is the logo, ARGB32 in network byte order.
  g_autoptr(GVariant) pixmaps = g_variant_lookup_value(props, "IconPixmap", G_VARIANT_TYPE("a(iiay)"));
  ASSERT_TRUE(pixmaps);
  ASSERT_EQ(g_variant_n_children(pixmaps), 1u);
  gint32 width = 0, height = 0;
  g_autoptr(GVariant) bytes = nullptr;
  g_variant_get_child(pixmaps, 0, "(ii@ay)", &width, &height, &bytes);
  std::vector<unsigned char> png;
  ASSERT_TRUE(config->GetArchive().ReadEntry("config/logo.png", png));
  const BitmapPtr logo = DecodeImage(png.data(), png.size());
  ASSERT_TRUE(logo);
  ASSERT_EQ(width, logo->Width());
  ASSERT_EQ(height, logo->Height());
  gsize size = 0;
  const auto* argb = static_cast<const std::uint8_t*>(g_variant_get_fixed_array(bytes, &size, 1));
  ASSERT_EQ(size, gsize(width) * gsize(height) * 4);
  int wrong = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::uint32_t want = logo->Pixel(x, y);
      const std::uint8_t* p = argb + (y * width + x) * 4;
      const std::uint32_t got = std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
      wrong += got != want;
    }
  }
  EXPECT_EQ(wrong, 0) << "pixels not A, R, G, B";

  // A left click shows the game and keeps the icon; the boss key again uses
  // that icon and registers nothing more.
  Press(item, "Activate", 10, 990);
  EXPECT_TRUE(WaitFor([&] { return dialog->IsWindowVisible(); })) << "Activate did not show the game";
  EXPECT_TRUE(tray().IsAdded());
  dialog->HideToTray();
  EXPECT_FALSE(dialog->IsWindowVisible());
  Settle(200);
  EXPECT_EQ(watcher.Registrations().size(), 1u);

  // The context menu: the close entry at the pointer; choosing it asks the
  // close question, and answered Cancel the game shows again, its icon gone.
  MovePointer(300, 400);
  MenuSeen seen;
  Menu::SetShownHook([&](Menu* menu) {
    GtkWidget* top = gtk_widget_get_toplevel(menu->GetHandle());
    seen.shown = true;
    seen.viewable = gtk_widget_get_mapped(top) && gdk_window_is_viewable(gtk_widget_get_window(top));
    gdk_window_get_origin(gtk_widget_get_window(top), &seen.origin.x, &seen.origin.y);
    g_autoptr(GList) items = gtk_container_get_children(GTK_CONTAINER(menu->GetHandle()));
    if (!items) return;
    seen.firstEntry = gtk_menu_item_get_label(GTK_MENU_ITEM(items->data));
    gtk_menu_shell_activate_item(GTK_MENU_SHELL(menu->GetHandle()), GTK_WIDGET(items->data), TRUE);
  });
  testsupport::MessageBoxRecorder boxes{IDCANCEL};
  Press(item, "ContextMenu", 300, 400);
  ASSERT_TRUE(WaitFor([&] { return seen.shown && dialog->IsWindowVisible(); }, 5000)) << "no menu, or no game after it";
  EXPECT_TRUE(seen.viewable) << "the menu was not on screen";
  EXPECT_EQ(seen.origin, (Point{300, 400}));
  EXPECT_EQ(seen.firstEntry, "退出游戏");
  ASSERT_EQ(boxes.calls.size(), 1u);
  EXPECT_EQ(boxes.calls[0].text, "确定要退出游戏吗？");
  EXPECT_FALSE(dialog->IsClosed());
  EXPECT_FALSE(tray().IsAdded());
  EXPECT_TRUE(WaitFor([&] { return sessionbus::NameOwner(panel, item).empty(); })) << "the item's name stayed";
}

TEST_F(SniTrayTest, ItemRegistersAgainWhenThePanelComesBack) {
  auto watcher = std::make_unique<Watcher>(g_busAddress, true);
  ASSERT_TRUE(watcher->WaitReady()) << watcher->why();
  ASSERT_TRUE(Open());
  dialog->HideToTray();
  const std::string item = Registered(*watcher);
  ASSERT_FALSE(item.empty());

  watcher.reset();  // the panel ends
  EXPECT_TRUE(WaitFor([&] { return !tray().IsEmbedded(); })) << "still registered with a watcher that is gone";
  Watcher again(g_busAddress, true);
  ASSERT_TRUE(again.WaitReady()) << again.why();
  EXPECT_EQ(Registered(again), item);
  // The icon still works for the new panel.
  Press(item, "Activate", 0, 0);
  EXPECT_TRUE(WaitFor([&] { return dialog->IsWindowVisible(); }));
}

// Without a panel that shows StatusNotifierItems, or when the item cannot be
// exported: the XEmbed tray when there is one, else (no window manager
// either) the window stays.
TEST_F(SniTrayTest, WithoutAStatusNotifierPanelTheBossKeyFallsBackAsBefore) {
  struct Row {
    const char* what;
    bool watcher;
    bool host;       // the watcher says a panel shows items
    bool pathTaken;  // this process already exports /StatusNotifierItem
    bool systemTray;
    TrayIcon::Kind want;
  };
  const Row rows[] = {
      {"no watcher, a system tray", false, false, false, true, TrayIcon::Kind::XEmbed},
      {"a watcher without a host, a system tray", true, false, false, true, TrayIcon::Kind::XEmbed},
      {"a watcher without a host, no system tray", true, false, false, false, TrayIcon::Kind::NotAdded},
      {"a panel, the item's path taken, a system tray", true, true, true, true, TrayIcon::Kind::XEmbed},
  };
  g_autoptr(GDBusNodeInfo) other =
      g_dbus_node_info_new_for_xml("<node><interface name='org.kde.StatusNotifierItem'/></node>", nullptr);
  ASSERT_TRUE(other);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::unique_ptr<Watcher> watcher;
    if (row.watcher) {
      watcher = std::make_unique<Watcher>(g_busAddress, row.host);
      ASSERT_TRUE(watcher->WaitReady()) << watcher->why();
    }
    std::unique_ptr<desktop::Trayer> trayer;
    if (row.systemTray) {
      trayer = std::make_unique<desktop::Trayer>(0x20C040);
      ASSERT_TRUE(trayer->ready()) << trayer->seen();
    }
    g_autoptr(GDBusConnection) shared = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    ASSERT_TRUE(shared);
    const GDBusInterfaceVTable none{};
    const guint taken = row.pathTaken ? g_dbus_connection_register_object(shared, kItemPath, other->interfaces[0],
                                                                          &none, nullptr, nullptr, nullptr)
                                      : 0;
    ASSERT_EQ(row.pathTaken, taken != 0);
    ASSERT_TRUE(Open());
    dialog->HideToTray();
    EXPECT_EQ(tray().GetKind(), row.want);
    if (row.want == TrayIcon::Kind::XEmbed) {
      EXPECT_FALSE(dialog->IsWindowVisible());
      EXPECT_TRUE(WaitFor([&] { return tray().IsEmbedded(); }, 8000)) << "the system tray did not embed the icon";
    } else {
      EXPECT_TRUE(dialog->IsWindowVisible()) << "hidden without any icon";
    }
    if (watcher) EXPECT_TRUE(watcher->Registrations().empty());
    dialog->DestroyWindow();
    dialog.reset();
    if (taken) g_dbus_connection_unregister_object(shared, taken);
    Settle(50);
  }
}

}  // namespace

// The private bus comes first: every connection of this process, GIO's
// shared one included, must be made to it.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  sessionbus::PrivateBus bus;
  if (bus.address().empty()) {
    std::fprintf(stderr, "no private session bus: %s\n", bus.error().c_str());
    return 1;
  }
  g_busAddress = bus.address();
  g_setenv("DBUS_SESSION_BUS_ADDRESS", g_busAddress.c_str(), TRUE);
  // Nothing on the private bus starts an accessibility bus for GTK to ask for.
  g_setenv("NO_AT_BRIDGE", "1", TRUE);
  g_autoptr(GError) error = nullptr;
  g_autoptr(GDBusConnection) shared = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!shared) {
    std::fprintf(stderr, "cannot connect to the private session bus: %s\n", error->message);
    return 1;
  }
  // The bus ends before the process does; that must not end the process first.
  g_dbus_connection_set_exit_on_close(shared, FALSE);
  gdk_set_allowed_backends("x11");
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "these tests need an X display (scripts/test.sh starts Xvfb with a compositor)\n");
    return 1;
  }
  return RUN_ALL_TESTS();
}
