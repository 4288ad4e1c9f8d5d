#pragma once
// Where WebKit keeps web data, and clearing its caches. All browsers of the
// process share one web context; its website data manager decides where
// cookies, local storage, IndexedDB and the disk cache live.
//
// UI thread only.
#include <optional>
#include <string>

#include "ui/webdata.h"

typedef struct _WebKitWebContext WebKitWebContext;

namespace webdata {

// Web data goes to `dataDir` (cookies persist in a SQLite store there), the
// cache to `cacheDir`. Both folders are made mode 0700, whether created now
// or found (an older or copied folder may be readable by others), and the
// cookie store mode 0600 before the engine opens it; a file is made and
// removed in the data folder to be sure the engine can write there. Only
// before the shared context exists. False, with the reason on stderr, when it
// comes too late or a folder or the store cannot be made private or
// written; the folders are used anyway then, so the data never lands where
// another executable keeps its own. When the data folder or the store is
// the one that failed, logins and page storage live only as long as the
// process: `unsaved` (when given) receives why.
bool SetFolders(const std::string& dataDir, const std::string& cacheDir,
                std::optional<StorageProblem>* unsaved = nullptr);

// The context the browsers share: on the configured folders, or the
// engine's default context when none were set. Called once.
WebKitWebContext* MakeContext();

// Clears the disk and memory caches of `context` and waits, running the main
// loop, up to timeoutMs for the engine to finish. Cookies, local storage and
// IndexedDB stay. False, with the reason on stderr, on failure or timeout.
bool ClearCaches(WebKitWebContext* context, int timeoutMs);

}  // namespace webdata
