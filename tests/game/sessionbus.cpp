/*
 * Runs a throwaway dbus-daemon and plays the desktop side of a tray on it. PrivateBus yields an
 * address, and Connect turns that address into separate connections for the watcher and for the
 * test. The watcher handles its D-Bus traffic on its own thread and main context; what it records
 * crosses to the test's thread under m_mutex, with m_changed signalling when start-up has
 * succeeded or failed. PanelCall goes the other way, running the caller's main loop until a reply
 * arrives, and NameOwner is built on it.
 */
#include "tests/game/sessionbus.h"

#include <gio/gio.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

namespace sessionbus {

// The session bus's own rules without its service folders: nothing is
// started on demand (the accessibility bus launcher, for one, would share
// its socket path with the launchers of other buses on the machine).
constexpr const char* kBusConfig = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

// Every failure leaves m_address empty and puts the reason in m_error. The destructor still runs
// after such a failure, so m_config and m_pid are set as soon as there is something to clean up.
PrivateBus::PrivateBus() {
  g_autoptr(GError) error = nullptr;
  g_autofree gchar* config = nullptr;
  const int fd = g_file_open_tmp("session-bus-XXXXXX.conf", &config, &error);
  if (fd < 0 || !g_file_set_contents(config, kBusConfig, -1, &error)) {
    if (fd >= 0) close(fd);
    m_error = std::string("cannot write the bus configuration: ") + error->message;
    return;
  }
  close(fd);
  m_config = config;
  const std::string configArg = "--config-file=" + m_config;
  // --nofork keeps the daemon as the direct child, so the PID from the spawn is the one to signal
  // and wait for. The address goes to descriptor 1, which the spawn connects to the pipe read
  // below.
  const char* argv[] = {"dbus-daemon", configArg.c_str(), "--nofork", "--print-address=1", nullptr};
  GPid pid = 0;
  int out = -1;
  // G_SPAWN_DO_NOT_REAP_CHILD leaves the child to the destructor's waitpid.
  if (!g_spawn_async_with_pipes(nullptr, const_cast<char**>(argv), nullptr,
                                GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr, nullptr, &pid,
                                nullptr, &out, nullptr, &error)) {
    m_error = std::string("cannot start dbus-daemon: ") + error->message;
    return;
  }
  m_pid = pid;
  // The daemon prints its address once it listens.
  std::string line;
  pollfd p{out, POLLIN, 0};
  // The address may arrive in pieces, so reading goes on until a newline. The 10 s limit applies
  // to each poll, not to the whole wait; a daemon that exits early closes the pipe, and read then
  // returns 0.
  while (line.find('\n') == std::string::npos && poll(&p, 1, 10000) > 0) {
    char buf[256];
    const ssize_t n = read(out, buf, sizeof buf);
    if (n <= 0) break;
    line.append(buf, std::size_t(n));
  }
  close(out);
  if (line.find('\n') == std::string::npos) {
    m_error = "dbus-daemon printed no address: \"" + line + "\"";
    return;
  }
  m_address = line.substr(0, line.find('\n'));
}

PrivateBus::~PrivateBus() {
  // m_pid is still -1 when nothing was spawned, and kill(-1, ...) would signal every process this
  // user may signal.
  if (m_pid > 0) {
    kill(m_pid, SIGTERM);
    waitpid(m_pid, nullptr, 0);
  }
  if (!m_config.empty()) unlink(m_config.c_str());
}

// Opens a new connection rather than GIO's shared one, so closing it affects nobody else. The
// caller owns the returned reference; `error` is written only on failure and must not be null.
GDBusConnection* Connect(const std::string& address, std::string* error) {
  g_autoptr(GError) e = nullptr;
  GDBusConnection* c = g_dbus_connection_new_for_address_sync(
      address.c_str(),
      GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                           G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &e);
  if (!c) *error = e->message;
  return c;
}

// ---- the watcher ------------------------------------------------------------

namespace {

// GIO checks incoming calls against this description, so OnMethod sees only these two methods,
// each with one string argument.
constexpr const char* kWatcherXml = R"(<node>
  <interface name='org.kde.StatusNotifierWatcher'>
    <method name='RegisterStatusNotifierItem'><arg name='service' type='s' direction='in'/></method>
    <method name='RegisterStatusNotifierHost'><arg name='service' type='s' direction='in'/></method>
    <property name='RegisteredStatusNotifierItems' type='as' access='read'/>
    <property name='IsStatusNotifierHostRegistered' type='b' access='read'/>
    <property name='ProtocolVersion' type='i' access='read'/>
  </interface>
</node>)";

}  // namespace

// Static functions to fit GIO's C callbacks, with the Watcher passed as `data`. They run on the
// watcher's thread, so they lock m_mutex for whatever the test's thread also touches.
struct WatcherCallbacks {
  static void OnMethod(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* method,
                       GVariant* params, GDBusMethodInvocation* invocation, gpointer data) {
    auto* w = static_cast<Watcher*>(data);
    if (g_str_equal(method, "RegisterStatusNotifierItem")) {
      const gchar* service = nullptr;
      g_variant_get(params, "(&s)", &service);
      std::lock_guard<std::mutex> lock(w->m_mutex);
      w->m_registrations.push_back({sender, service});
    }
    // Both methods get an empty reply, a host registration without being recorded. An item is
    // stored before its reply goes out, so a caller that has its answer can count on
    // Registrations() holding it.
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  static GVariant* OnGetProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property,
                                 GError**, gpointer data) {
    auto* w = static_cast<Watcher*>(data);
    if (g_str_equal(property, "IsStatusNotifierHostRegistered")) return g_variant_new_boolean(w->m_hostRegistered);
    if (g_str_equal(property, "ProtocolVersion")) return g_variant_new_int32(0);
    // Only RegisteredStatusNotifierItems is left here; a property added to the XML needs its own
    // branch above.
    GVariantBuilder items;
    g_variant_builder_init(&items, G_VARIANT_TYPE("as"));
    std::lock_guard<std::mutex> lock(w->m_mutex);
    for (const auto& r : w->m_registrations) g_variant_builder_add(&items, "s", r.service.c_str());
    return g_variant_builder_end(&items);
  }

  static void OnAcquired(GDBusConnection*, const gchar*, gpointer data) {
    auto* w = static_cast<Watcher*>(data);
    std::lock_guard<std::mutex> lock(w->m_mutex);
    w->m_ready = true;
    w->m_changed.notify_all();
  }

  static void OnLost(GDBusConnection*, const gchar* name, gpointer data) {
    auto* w = static_cast<Watcher*>(data);
    std::lock_guard<std::mutex> lock(w->m_mutex);
    // Losing the name after start-up is no start-up failure, so m_ready stays true.
    if (w->m_ready) return;
    w->m_failed = true;
    w->m_why = std::string("could not own ") + name;
    w->m_changed.notify_all();
  }
};

Watcher::Watcher(const std::string& address, bool hostRegistered)
    : m_address(address),
      m_hostRegistered(hostRegistered),
      m_context(g_main_context_new()),
      m_loop(g_main_loop_new(m_context, FALSE)) {
  // Started in the body because the mutex, condition variable and flags are declared after
  // m_thread and must exist before Run uses them.
  m_thread = std::thread([this] { Run(); });
}

Watcher::~Watcher() {
  // Queued on the watcher's context, so it ends the loop even before it runs.
  g_main_context_invoke(m_context, +[](gpointer loop) -> gboolean {
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
    return G_SOURCE_REMOVE;
  }, m_loop);
  // Run uses the loop and context until it returns, so both are released only after the join.
  m_thread.join();
  g_main_loop_unref(m_loop);
  g_main_context_unref(m_context);
}

void Watcher::Run() {
  // GIO delivers callbacks to the context that is thread-default at registration. Without this
  // they would wait on the default context, which a client calling synchronously from the UI
  // thread is blocking.
  g_main_context_push_thread_default(m_context);
  std::string why;
  GDBusConnection* bus = Connect(m_address, &why);
  g_autoptr(GError) error = nullptr;
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kWatcherXml, &error);
  guint object = 0, name = 0;
  if (bus && node) {
    static const GDBusInterfaceVTable vtable = {WatcherCallbacks::OnMethod, WatcherCallbacks::OnGetProperty,
                                                nullptr, {}};
    // The object is exported before the name is requested, so a client that reacts to the name can
    // call it at once.
    object = g_dbus_connection_register_object(bus, "/StatusNotifierWatcher", node->interfaces[0], &vtable, this,
                                               nullptr, &error);
    if (object) {
      name = g_bus_own_name_on_connection(bus, "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_NONE,
                                          WatcherCallbacks::OnAcquired, WatcherCallbacks::OnLost, this, nullptr);
    }
  }
  // Covers a failed connection, description or export. `error` holds the latter two; when it is
  // null the reason is Connect's, in `why`.
  if (!name) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_failed = true;
    m_why = error ? error->message : why;
    m_changed.notify_all();
  }
  // Runs even after a failure, until the destructor's quit arrives.
  g_main_loop_run(m_loop);
  if (name) g_bus_unown_name(name);
  if (object) g_dbus_connection_unregister_object(bus, object);
  if (bus) {
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
  }
  if (node) g_dbus_node_info_unref(node);
  g_main_context_pop_thread_default(m_context);
}

bool Watcher::WaitReady(int ms) {
  std::unique_lock<std::mutex> lock(m_mutex);
  m_changed.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_ready || m_failed; });
  // A timeout does not set m_failed, so a later call can wait again and still succeed.
  if (!m_ready && !m_failed) m_why = "the watcher's name was not owned in time";
  return m_ready;
}

std::string Watcher::why() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_why;
}

// Returns a copy, so the caller can walk it while new registrations come in.
std::vector<Watcher::Registration> Watcher::Registrations() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_registrations;
}

// ---- a panel's calls ------------------------------------------------------

GVariant* PanelCall(GDBusConnection* bus, const std::string& destination, const char* path, const char* interface,
                    const char* method, GVariant* params, std::string* error) {
  // Lives on this stack frame and is written by the callback, so the function must not return
  // before `done` is set.
  struct Reply {
    bool done = false;
    GVariant* value = nullptr;
    std::string error;
  } reply;
  // GIO runs the callback in the caller's thread-default context, while the loop below iterates
  // the global default one; call this from a thread where they are the same. The caller must unref
  // the returned reply.
  g_dbus_connection_call(bus, destination.c_str(), path, interface, method, params, nullptr,
                         G_DBUS_CALL_FLAGS_NO_AUTO_START, 5000, nullptr,
                         +[](GObject* source, GAsyncResult* result, gpointer data) {
                           auto* r = static_cast<Reply*>(data);
                           g_autoptr(GError) e = nullptr;
                           r->value = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &e);
                           if (!r->value) r->error = e->message;
                           r->done = true;
                         },
                         &reply);
  // The call times out after 5 s, so the reply always comes.
  while (!reply.done) g_main_context_iteration(nullptr, TRUE);
  if (!reply.value) *error = reply.error;
  return reply.value;
}

std::string NameOwner(GDBusConnection* bus, const std::string& name) {
  std::string error;
  g_autoptr(GVariant) reply = PanelCall(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                        "GetNameOwner", g_variant_new("(s)", name.c_str()), &error);
  // The bus answers an unowned name with an error, which arrives here as null; any other failed
  // call gives "" too.
  if (!reply) return "";
  const gchar* owner = nullptr;
  g_variant_get(reply, "(&s)", &owner);
  return owner;
}

}  // namespace sessionbus
