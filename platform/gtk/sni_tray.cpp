/*
 * Shows a tray icon by exporting a StatusNotifierItem object on the D-Bus session bus, where a
 * panel reads its properties and calls its methods. HostPresent is a blocking test for a panel;
 * Create exports the object, asks for a bus name and watches for the watcher. Those answers arrive
 * later through the main loop in SniCallbacks, which keeps the state flags, and
 * RegisterWithWatcher announces the item once the name is owned and the watcher is present. Clicks
 * go back to the client through the action handler.
 */
#include "platform/gtk/sni_tray.h"

#include <gio/gio.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string_view>

namespace fw {

namespace {

constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kItemPath = "/StatusNotifierItem";
// Long enough for a busy panel, short enough that the boss key stays prompt.
constexpr int kQueryTimeoutMs = 1000;
// Registration is asynchronous, so this longer wait holds nothing up, unlike the blocking queries
// in HostPresent.
constexpr int kRegisterTimeoutMs = 5000;

// What panels read and call. No Menu property: a right click then calls
// ContextMenu, which shows the client's own menu.
constexpr const char* kIntrospection = R"(<node>
  <interface name='org.kde.StatusNotifierItem'>
    <property name='Category' type='s' access='read'/>
    <property name='Id' type='s' access='read'/>
    <property name='Title' type='s' access='read'/>
    <property name='Status' type='s' access='read'/>
    <property name='IconName' type='s' access='read'/>
    <property name='IconPixmap' type='a(iiay)' access='read'/>
    <property name='ToolTip' type='(sa(iiay)ss)' access='read'/>
    <property name='ItemIsMenu' type='b' access='read'/>
    <method name='Activate'><arg name='x' type='i' direction='in'/><arg name='y' type='i' direction='in'/></method>
    <method name='SecondaryActivate'><arg name='x' type='i' direction='in'/><arg name='y' type='i' direction='in'/></method>
    <method name='ContextMenu'><arg name='x' type='i' direction='in'/><arg name='y' type='i' direction='in'/></method>
    <method name='Scroll'><arg name='delta' type='i' direction='in'/><arg name='orientation' type='s' direction='in'/></method>
    <signal name='NewTitle'/>
    <signal name='NewIcon'/>
    <signal name='NewToolTip'/>
    <signal name='NewStatus'><arg name='status' type='s'/></signal>
  </interface>
</node>)";

// A missing session bus is said once, not at every press of the boss key.
void ReportNoBus(const GError* error) {
  static bool said = false;
  if (said) return;
  said = true;
  std::fprintf(stderr, "tray: no D-Bus session bus, so no StatusNotifierItem icon: %s\n", error->message);
}

GVariant* EmptyPixmaps() { return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0); }

}  // namespace

void StatusNotifierItem::Release::operator()(GDBusConnection* p) const { g_object_unref(p); }
void StatusNotifierItem::Release::operator()(GDBusNodeInfo* p) const { g_dbus_node_info_unref(p); }
void StatusNotifierItem::Release::operator()(GCancellable* p) const { g_object_unref(p); }

// C-style entry points for GDBus. Their data pointer is the raw item passed in by Create or
// RegisterWithWatcher, so the destructor has to end each of these routes.
struct SniCallbacks {
  static StatusNotifierItem* Self(gpointer data) { return static_cast<StatusNotifierItem*>(data); }

  static void OnMethod(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant*,
                       GDBusMethodInvocation* invocation, gpointer data) {
    const std::string_view name = method;
    std::optional<TrayAction> action;
    if (name == "Activate") action = TrayAction::Activate;
    else if (name == "ContextMenu") action = TrayAction::ContextMenu;
    // SecondaryActivate (middle click) and Scroll mean nothing here, as the
    // middle button and the wheel on the XEmbed icon.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    StatusNotifierItem* self = Self(data);
    // The reply has already been sent, so the panel's call does not wait for the action to finish.
    if (action && self->m_onAction) self->m_onAction(*action);
  }

  static GVariant* OnGetProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property,
                                 GError** error, gpointer data) {
    const StatusNotifierItem* self = Self(data);
    const std::string_view name = property;
    if (name == "Category") return g_variant_new_string("ApplicationStatus");
    if (name == "Id") return g_variant_new_string(self->m_texts.id.c_str());
    if (name == "Title") return g_variant_new_string(self->m_texts.title.c_str());
    if (name == "Status") return g_variant_new_string("Active");
    if (name == "IconName") return g_variant_new_string("");
    if (name == "ItemIsMenu") return g_variant_new_boolean(FALSE);
    if (name == "ToolTip") {
      // The fields are icon name, icon pixmaps, title and text; the tip travels as the title. The
      // @ takes a ready-made GVariant in that place.
      return g_variant_new("(s@a(iiay)ss)", "", EmptyPixmaps(), self->m_texts.tip.c_str(), "");
    }
    if (name == "IconPixmap") {
      if (self->m_iconArgb.empty()) return EmptyPixmaps();
      GVariant* bytes =
          g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, self->m_iconArgb.data(), self->m_iconArgb.size(), 1);
      GVariant* pixmap = g_variant_new("(ii@ay)", self->m_iconWidth, self->m_iconHeight, bytes);
      return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), &pixmap, 1);
    }
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", property);
    return nullptr;
  }

  static void OnNameAcquired(GDBusConnection*, const gchar*, gpointer data) {
    StatusNotifierItem* self = Self(data);
    self->m_nameOwned = true;
    self->RegisterWithWatcher();
  }

  // Also runs when the name could not be had in the first place. A null bus means the connection
  // closed. With m_nameOwned cleared, a watcher that appears later gets no registration.
  static void OnNameLost(GDBusConnection* bus, const gchar* name, gpointer data) {
    StatusNotifierItem* self = Self(data);
    self->m_nameOwned = false;
    self->m_registered = false;
    std::fprintf(stderr, "tray: lost the bus name %s%s; the panel no longer shows the icon\n", name,
                 bus ? "" : " (the session bus closed)");
  }

  static void OnWatcherAppeared(GDBusConnection*, const gchar*, const gchar*, gpointer data) {
    StatusNotifierItem* self = Self(data);
    self->m_watcherPresent = true;
    // A new watcher (the panel restarted) knows no items: tell it again.
    self->RegisterWithWatcher();
  }

  static void OnWatcherVanished(GDBusConnection*, const gchar*, gpointer data) {
    StatusNotifierItem* self = Self(data);
    // m_nameOwned is left alone, so the next OnWatcherAppeared can register at once.
    self->m_watcherPresent = false;
    self->m_registered = false;
  }

  static void OnRegistered(GObject* source, GAsyncResult* result, gpointer data) {
    g_autoptr(GError) error = nullptr;
    g_autoptr(GVariant) reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    // Cancelled: the item is gone, and `data` with it.
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
    StatusNotifierItem* self = Self(data);
    if (!reply) {
      std::fprintf(stderr, "tray: the StatusNotifierWatcher refused %s: %s\n", self->m_busName.c_str(),
                   error->message);
      return;
    }
    // The watcher may have vanished while the reply was on its way; a plain true would then undo
    // what OnWatcherVanished cleared.
    self->m_registered = self->m_watcherPresent;
  }
};

namespace {
const GDBusInterfaceVTable kItemVTable = {SniCallbacks::OnMethod, SniCallbacks::OnGetProperty, nullptr, {}};
}  // namespace

// Asks in two steps, whether the watcher's name has an owner and then whether a panel has
// registered as host, because a watcher can run with nothing to draw icons. Any failure counts as
// no. Each query may block for up to kQueryTimeoutMs, so the two can take nearly two seconds
// together.
bool StatusNotifierItem::HostPresent() {
  g_autoptr(GError) error = nullptr;
  g_autoptr(GDBusConnection) bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    ReportNoBus(error);
    return false;
  }
  g_autoptr(GVariant) owned =
      g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                  "NameHasOwner", g_variant_new("(s)", kWatcherName), G_VARIANT_TYPE("(b)"),
                                  G_DBUS_CALL_FLAGS_NONE, kQueryTimeoutMs, nullptr, &error);
  if (!owned) {
    std::fprintf(stderr, "tray: cannot ask the session bus for a StatusNotifierWatcher: %s\n", error->message);
    return false;
  }
  gboolean hasOwner = FALSE;
  g_variant_get(owned, "(b)", &hasOwner);
  if (!hasOwner) return false;
  // NO_AUTO_START keeps a watcher that quit since the first query from being launched just to
  // answer.
  g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
      bus, kWatcherName, kWatcherPath, "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", kWatcherName, "IsStatusNotifierHostRegistered"), G_VARIANT_TYPE("(v)"),
      G_DBUS_CALL_FLAGS_NO_AUTO_START, kQueryTimeoutMs, nullptr, &error);
  if (!reply) {
    std::fprintf(stderr, "tray: the StatusNotifierWatcher does not say whether a panel shows icons: %s\n",
                 error->message);
    return false;
  }
  g_autoptr(GVariant) value = nullptr;
  g_variant_get(reply, "(v)", &value);
  // The reply type only fixes the outer variant; the value inside may be of another type, and
  // g_variant_get_boolean needs a boolean.
  return g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
}

// On failure returns null and fills error, which must not be null; a half-built item then cleans
// up through its destructor. Success means exported, not yet shown: name and registration follow
// in the main loop, and their failures go to stderr.
std::unique_ptr<StatusNotifierItem> StatusNotifierItem::Create(const Bitmap& icon, Texts texts,
                                                               ActionHandler onAction, std::string* error) {
  g_autoptr(GError) gerror = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &gerror);
  if (!bus) {
    *error = std::string("no D-Bus session bus: ") + gerror->message;
    return nullptr;
  }
  std::unique_ptr<StatusNotifierItem> item(new StatusNotifierItem);
  // From here the item owns the reference, and the early returns below release it.
  item->m_bus.reset(bus);
  item->m_node.reset(g_dbus_node_info_new_for_xml(kIntrospection, &gerror));
  if (!item->m_node) {
    *error = std::string("bad StatusNotifierItem interface: ") + gerror->message;
    return nullptr;
  }
  item->m_cancel.reset(g_cancellable_new());
  item->m_texts = std::move(texts);
  item->m_onAction = std::move(onAction);
  // ARGB32 in network byte order, not premultiplied, as panels read it.
  item->m_iconWidth = icon.Width();
  item->m_iconHeight = icon.Height();
  item->m_iconArgb.reserve(std::size_t(icon.Width()) * std::size_t(icon.Height()) * 4);
  for (int y = 0; y < icon.Height(); ++y) {
    for (int x = 0; x < icon.Width(); ++x) {
      const std::uint32_t argb = icon.Pixel(x, y);
      // Highest byte first whatever the host's byte order: 0x80FF0010 is stored as 80 FF 00 10.
      for (int shift = 24; shift >= 0; shift -= 8) item->m_iconArgb.push_back(std::uint8_t(argb >> shift));
    }
  }

  // GDBus keeps the raw pointer, so the item must stay at this address; moving the unique_ptr does
  // not move it. The path is fixed and the connection shared, so a second item alive at the same
  // time fails here.
  item->m_object = g_dbus_connection_register_object(bus, kItemPath, item->m_node->interfaces[0], &kItemVTable,
                                                     item.get(), nullptr, &gerror);
  if (!item->m_object) {
    *error = std::string("cannot export ") + kItemPath + ": " + gerror->message;
    return nullptr;
  }
  // The name panels expect: org.kde.StatusNotifierItem-<pid>-<n>.
  static unsigned serial = 0;
  // The counter gives each item in the process a fresh name: for process 1234 the first ends in
  // -1234-1, the next in -1234-2.
  item->m_busName = std::string(kItemInterface) + "-" + std::to_string(getpid()) + "-" + std::to_string(++serial);
  item->m_nameOwner =
      g_bus_own_name_on_connection(bus, item->m_busName.c_str(), G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
                                   SniCallbacks::OnNameAcquired, SniCallbacks::OnNameLost, item.get(), nullptr);
  item->m_watcherWatch = g_bus_watch_name_on_connection(bus, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                                        SniCallbacks::OnWatcherAppeared,
                                                        SniCallbacks::OnWatcherVanished, item.get(), nullptr);
  return item;
}

// Also runs for items Create gave up on, hence the test before each step. m_bus must still be held
// for the last one.
StatusNotifierItem::~StatusNotifierItem() {
  // After these no callback of the bus reaches this object.
  if (m_cancel) g_cancellable_cancel(m_cancel.get());
  if (m_watcherWatch) g_bus_unwatch_name(m_watcherWatch);
  if (m_nameOwner) g_bus_unown_name(m_nameOwner);
  if (m_object) g_dbus_connection_unregister_object(m_bus.get(), m_object);
}

void StatusNotifierItem::RegisterWithWatcher() {
  // Both callbacks that set these flags call here, and whichever comes second sends the call. Name
  // first, watcher later: OnNameAcquired stops at this line, OnWatcherAppeared passes it. After a
  // watcher restart with the name still owned, the call goes out again.
  if (!m_nameOwned || !m_watcherPresent) return;
  g_dbus_connection_call(m_bus.get(), kWatcherName, kWatcherPath, kWatcherName, "RegisterStatusNotifierItem",
                         g_variant_new("(s)", m_busName.c_str()), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START,
                         kRegisterTimeoutMs, m_cancel.get(), SniCallbacks::OnRegistered, this);
}

void StatusNotifierItem::SetTip(const std::string& tip) {
  // Stored before the signal: NewToolTip carries no text, so a panel has to read ToolTip
  // afterwards, which is answered from here.
  m_texts.tip = tip;
  g_autoptr(GError) error = nullptr;
  if (!g_dbus_connection_emit_signal(m_bus.get(), nullptr, kItemPath, kItemInterface, "NewToolTip", nullptr,
                                     &error)) {
    std::fprintf(stderr, "tray: cannot tell the panel of the new tip: %s\n", error->message);
  }
}

}  // namespace fw
