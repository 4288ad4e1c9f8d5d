#include "ui/webkit/webdata.h"

#include <fcntl.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cerrno>
#include <cstdio>
#include <memory>

#include "platform/window.h"

namespace webdata {

namespace {

struct Folders {
  std::string data;
  std::string cache;
};

Folders& Configured() {
  static Folders folders;
  return folders;
}

bool g_contextMade = false;

std::optional<StorageProblem> Problem(const char* what, const std::string& path, int error) {
  return StorageProblem{what, path, g_strerror(error)};
}

std::optional<StorageProblem> MakeFolder(const std::string& path) {
  if (g_mkdir_with_parents(path.c_str(), 0700) != 0) return Problem("cannot create the folder", path, errno);
  return std::nullopt;
}

// Privacy only: a folder that stays readable by others still saves.
std::optional<StorageProblem> MakePrivate(const std::string& path) {
  if (g_chmod(path.c_str(), 0700) != 0) return Problem("cannot make private the folder", path, errno);
  return std::nullopt;
}

// A folder that exists may still refuse new files (read-only, another
// owner's): the engine's store and its journals would fail one by one.
std::optional<StorageProblem> ProbeWritable(const std::string& path) {
  g_autofree gchar* probe = g_build_filename(path.c_str(), ".write-probe-XXXXXX", nullptr);
  const int fd = g_mkstemp_full(probe, O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) return Problem("cannot write in the folder", path, errno);
  close(fd);
  g_unlink(probe);
  return std::nullopt;
}

void Report(const std::optional<StorageProblem>& problem, const char* consequence) {
  if (problem)
    std::fprintf(stderr, "web data: %s %s: %s%s\n", problem->what.c_str(), problem->path.c_str(),
                 problem->reason.c_str(), consequence);
}

std::string CookieStore(const std::string& dataDir) {
  g_autofree gchar* store = g_build_filename(dataDir.c_str(), "cookies.sqlite", nullptr);
  return store;
}

// The engine's SQLite creates the store world-readable (and its journals
// with the store's mode): the store is made 0600 first. An empty file is an
// empty database to SQLite. A link in its place is refused, not followed.
// `unsaved`: the store cannot be made at all; the result: it stays readable by others.
std::optional<StorageProblem> MakePrivateStore(const std::string& path, std::optional<StorageProblem>& unsaved) {
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0 && errno == ELOOP) return Problem("refused the link in place of the cookie store", path, ELOOP);
  if (fd < 0) {
    unsaved = Problem("cannot create the cookie store", path, errno);
    return std::nullopt;
  }
  const int error = fchmod(fd, 0600) != 0 ? errno : 0;
  close(fd);
  if (error == 0) return std::nullopt;
  return Problem("cannot make private the cookie store", path, error);
}

struct Clearing {
  bool done = false;
  bool ok = false;
  std::string error;
};

void OnCleared(GObject* source, GAsyncResult* result, gpointer data) {
  // The caller may have stopped waiting; the state lives until this answer.
  std::unique_ptr<std::shared_ptr<Clearing>> holder(static_cast<std::shared_ptr<Clearing>*>(data));
  Clearing& state = **holder;
  g_autoptr(GError) error = nullptr;
  state.ok = webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result, &error);
  if (!state.ok) state.error = error ? error->message : "the engine gave no reason";
  state.done = true;
}

}  // namespace

bool SetFolders(const std::string& dataDir, const std::string& cacheDir, std::optional<StorageProblem>* unsaved) {
  if (g_contextMade) {
    std::fprintf(stderr, "web data: folders set after the first browser; %s and %s are not used\n", dataDir.c_str(),
                 cacheDir.c_str());
    return false;
  }
  if (dataDir.empty() || cacheDir.empty()) {
    std::fprintf(stderr, "web data: no data or cache folder given; the engine's defaults stay\n");
    return false;
  }
  Configured() = {dataDir, cacheDir};
  // What stops saving (the data folder cannot be made or written, the store
  // cannot be made), and what only leaves a folder or the store readable.
  std::optional<StorageProblem> data = MakeFolder(dataDir);
  std::optional<StorageProblem> dataPrivacy, storePrivacy;
  if (!data) {
    dataPrivacy = MakePrivate(dataDir);
    data = ProbeWritable(dataDir);
  }
  if (!data) storePrivacy = MakePrivateStore(CookieStore(dataDir), data);
  std::optional<StorageProblem> cache = MakeFolder(cacheDir);
  if (!cache) cache = MakePrivate(cacheDir);
  Report(data, "; logins and page storage are not saved");
  Report(dataPrivacy, "");
  Report(storePrivacy, "");
  Report(cache, "");
  if (unsaved) *unsaved = data;
  return !data && !dataPrivacy && !storePrivacy && !cache;
}

WebKitWebContext* MakeContext() {
  g_contextMade = true;
  const Folders& folders = Configured();
  if (folders.data.empty()) return webkit_web_context_get_default();
  g_autoptr(WebKitWebsiteDataManager) manager = webkit_website_data_manager_new(
      "base-data-directory", folders.data.c_str(), "base-cache-directory", folders.cache.c_str(), nullptr);
  WebKitCookieManager* cookies = webkit_website_data_manager_get_cookie_manager(manager);
  // Without a store the engine keeps cookies in memory only: a remembered
  // login would end with the process.
  webkit_cookie_manager_set_persistent_storage(cookies, CookieStore(folders.data).c_str(),
                                               WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  webkit_cookie_manager_set_accept_policy(cookies, WEBKIT_COOKIE_POLICY_ACCEPT_NO_THIRD_PARTY);
  return webkit_web_context_new_with_website_data_manager(manager);  // holds its own reference
}

bool ClearCaches(WebKitWebContext* context, int timeoutMs) {
  WebKitWebsiteDataManager* manager = context ? webkit_web_context_get_website_data_manager(context) : nullptr;
  if (!manager) {
    std::fprintf(stderr, "cache clean-up: the web context has no data manager\n");
    return false;
  }
  auto state = std::make_shared<Clearing>();
  g_autoptr(GCancellable) cancel = g_cancellable_new();
  const auto types = WebKitWebsiteDataTypes(WEBKIT_WEBSITE_DATA_DISK_CACHE | WEBKIT_WEBSITE_DATA_MEMORY_CACHE);
  webkit_website_data_manager_clear(manager, types, 0, cancel, OnCleared, new std::shared_ptr<Clearing>(state));
  fw::RunLoopUntil([&] { return state->done; }, timeoutMs);
  if (!state->done) {
    g_cancellable_cancel(cancel);
    std::fprintf(stderr, "cache clean-up: the engine did not finish within %d ms\n", timeoutMs);
    return false;
  }
  if (!state->ok) {
    std::fprintf(stderr, "cache clean-up failed: %s\n", state->error.c_str());
    return false;
  }
  return true;
}

}  // namespace webdata
