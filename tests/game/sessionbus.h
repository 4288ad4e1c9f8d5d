#pragma once
// A private D-Bus session bus for one test process, and the desktop side of
// a StatusNotifierItem tray on it: a watcher of the test's own and the
// calls a panel makes.
#include <sys/types.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GMainContext GMainContext;
typedef struct _GMainLoop GMainLoop;
typedef struct _GVariant GVariant;

namespace sessionbus {

// A dbus-daemon with the session bus's rules, stopped and reaped by its PID
// on destruction.
class PrivateBus {
 public:
  PrivateBus();
  ~PrivateBus();
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;
  // Empty when the daemon did not start; error() says why.
  const std::string& address() const { return m_address; }
  const std::string& error() const { return m_error; }

 private:
  pid_t m_pid = -1;
  std::string m_config;  // the daemon's configuration file
  std::string m_address;
  std::string m_error;
};

// A connection of its own to the bus at `address`; null with `error` set.
GDBusConnection* Connect(const std::string& address, std::string* error);

// org.kde.StatusNotifierWatcher on a connection of its own, answered on a
// thread of its own: the client asks it synchronously from the UI thread.
// Records every RegisterStatusNotifierItem. Destruction closes the
// connection, so the name goes as when a panel ends.
class Watcher {
 public:
  struct Registration {
    std::string sender;   // the caller's unique name
    std::string service;  // what it registered
  };

  Watcher(const std::string& address, bool hostRegistered);
  ~Watcher();
  Watcher(const Watcher&) = delete;
  Watcher& operator=(const Watcher&) = delete;

  // Waits until the watcher owns its name; false after `ms`, with why().
  bool WaitReady(int ms = 5000);
  std::string why() const;
  std::vector<Registration> Registrations() const;

 private:
  friend struct WatcherCallbacks;
  void Run();

  const std::string m_address;
  const bool m_hostRegistered;
  GMainContext* m_context;
  GMainLoop* m_loop;
  std::thread m_thread;
  mutable std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_ready = false;
  bool m_failed = false;
  std::string m_why;
  std::vector<Registration> m_registrations;
};

// A method call as a panel makes it: asynchronous, with the UI thread's main
// loop running meanwhile (the client answers on it). The reply, or null with
// `error` set. Takes `params` (floating).
GVariant* PanelCall(GDBusConnection* bus, const std::string& destination, const char* path, const char* interface,
                    const char* method, GVariant* params, std::string* error);

// The unique name owning `name`, or "" when nobody owns it.
std::string NameOwner(GDBusConnection* bus, const std::string& name);

}  // namespace sessionbus
