#pragma once
// A tray icon as a StatusNotifierItem on the D-Bus session bus: the tray of
// KDE Plasma, Cinnamon, newer XFCE panels and GNOME with AppIndicator
// support. A panel (the host) learns of the item from the
// StatusNotifierWatcher, reads its properties and calls its methods.
// fw::TrayIcon picks this or the XEmbed icon; nothing else uses it directly.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/bitmap.h"

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GDBusNodeInfo GDBusNodeInfo;
typedef struct _GCancellable GCancellable;

namespace fw {

// What a panel asks of the item.
enum class TrayAction { Activate, ContextMenu };

class StatusNotifierItem {
 public:
  using ActionHandler = std::function<void(TrayAction)>;
  struct Texts {
    std::string id;     // the application, for the panel's settings
    std::string title;  // the window's title
    std::string tip;
  };

  // Whether a watcher owns its name on the session bus and says a host
  // (a panel that shows items) is registered. Asks the bus synchronously,
  // each call waiting a second at most.
  static bool HostPresent();

  // Exports a new item on the session bus under a name of its own and
  // registers it with the watcher, again whenever a watcher appears. Null
  // with `error` set when the bus cannot be reached or the item not exported.
  // The handler runs on the UI thread after the panel's call is answered.
  static std::unique_ptr<StatusNotifierItem> Create(const Bitmap& icon, Texts texts, ActionHandler onAction,
                                                    std::string* error);
  // Drops the name, so the panel removes the icon.
  ~StatusNotifierItem();
  StatusNotifierItem(const StatusNotifierItem&) = delete;
  StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;

  void SetTip(const std::string& tipUtf8);
  const std::string& BusName() const { return m_busName; }
  // Whether the present watcher accepted the item.
  bool IsRegistered() const { return m_registered; }

 private:
  StatusNotifierItem() = default;
  friend struct SniCallbacks;

  struct Release {
    void operator()(GDBusConnection* p) const;
    void operator()(GDBusNodeInfo* p) const;
    void operator()(GCancellable* p) const;
  };

  void RegisterWithWatcher();

  std::unique_ptr<GDBusConnection, Release> m_bus;
  std::unique_ptr<GDBusNodeInfo, Release> m_node;
  // Cancelled on destruction: replies arriving later find no item.
  std::unique_ptr<GCancellable, Release> m_cancel;
  // GDBus registration and name ids (0: none).
  unsigned m_object = 0;
  unsigned m_nameOwner = 0;
  unsigned m_watcherWatch = 0;
  bool m_nameOwned = false;
  bool m_watcherPresent = false;
  bool m_registered = false;
  std::string m_busName;
  Texts m_texts;
  int m_iconWidth = 0;
  int m_iconHeight = 0;
  std::vector<std::uint8_t> m_iconArgb;  // A, R, G, B per pixel, rows top down
  ActionHandler m_onAction;
};

}  // namespace fw
