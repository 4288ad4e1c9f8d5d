/*
 * Manages two pieces of per-user Windows state: a registry value that picks the browser control's
 * document mode, and the WinINet URL cache. The two functions share no state and report failure
 * alike, by returning false with a reason in `why`, which must not be null. The cache is walked
 * with one find handle and one buffer that grows when an entry does not fit.
 */
#include "ui/mshtml/systemstate.h"

#include <vector>

#include "platform/selfpath.h"
#include "platform/win32/systemerror.h"
#include "platform/win32/wide.h"
#include "platform/win32/winapi.h"

#include <wininet.h>

namespace mshtml {

namespace {

constexpr wchar_t kEmulationKey[] =
    L"Software\\Microsoft\\Internet Explorer\\Main\\FeatureControl\\FEATURE_BROWSER_EMULATION";

}  // namespace

bool SetBrowserEmulation(std::string* why) {
  // The control looks the value up by the process's file name, "Game.exe".
  const std::string name = fw::FileName(fw::ExecutablePath());
  if (name.empty()) {
    *why = "the executable's name is unknown";
    return false;
  }
  HKEY key = nullptr;
  LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, kEmulationKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                                   nullptr);
  // `status` carries the failure of either registry call to the single report below. The key is
  // closed only if it was opened, whether or not the value was then written.
  if (status == ERROR_SUCCESS) {
    const DWORD mode = kBrowserEmulation;
    status = RegSetValueExW(key, fw::win32::Widen(name).c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&mode),
                            sizeof(mode));
    RegCloseKey(key);
  }
  if (status != ERROR_SUCCESS) {
    *why = "cannot set FEATURE_BROWSER_EMULATION for " + name + ": " + fw::win32::SystemMessage(DWORD(status));
    return false;
  }
  return true;
}

bool ClearUrlCache(std::string* why) {
  std::vector<BYTE> buffer(4096);
  auto* entry = reinterpret_cast<INTERNET_CACHE_ENTRY_INFOW*>(buffer.data());
  // The entry is asked for again into a larger buffer when it does not fit.
  auto fit = [&](DWORD size) {
    // Reallocating moves the storage, so `entry` must be pointed at the new buffer each time.
    buffer.assign(size, 0);
    entry = reinterpret_cast<INTERNET_CACHE_ENTRY_INFOW*>(buffer.data());
  };
  DWORD size = DWORD(buffer.size());
  HANDLE find = FindFirstUrlCacheEntryW(nullptr, entry, &size);
  // On this error WinINet has put the needed byte count in `size`, which sizes the retry.
  if (!find && GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
    fit(size);
    find = FindFirstUrlCacheEntryW(nullptr, entry, &size);
  }
  if (!find) {
    const DWORD error = GetLastError();
    // An empty cache has nothing to delete, which counts as success.
    if (error == ERROR_NO_MORE_ITEMS) return true;
    *why = "cannot read the URL cache: " + fw::win32::SystemMessage(error);
    return false;
  }
  bool ok = true;
  for (;;) {
    // Cookies are the user's logins, not cache.
    if (!(entry->CacheEntryType & COOKIE_CACHE_ENTRY) && entry->lpszSourceUrlName)
      DeleteUrlCacheEntryW(entry->lpszSourceUrlName);
    // `size` is in and out: the last call overwrote it, so it is set back to the buffer's full
    // capacity.
    size = DWORD(buffer.size());
    if (FindNextUrlCacheEntryW(find, entry, &size)) continue;
    DWORD error = GetLastError();
    if (error == ERROR_INSUFFICIENT_BUFFER) {
      fit(size);
      if (FindNextUrlCacheEntryW(find, entry, &size)) continue;
      error = GetLastError();
    }
    if (error != ERROR_NO_MORE_ITEMS) {
      *why = "cannot read the URL cache: " + fw::win32::SystemMessage(error);
      ok = false;
    }
    break;
  }
  FindCloseUrlCache(find);
  return ok;
}

}  // namespace mshtml
