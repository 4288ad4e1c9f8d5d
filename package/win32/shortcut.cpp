// The desktop shortcut on Windows: a .lnk written through IShellLinkW in the
// user's Desktop folder, showing the game's title as its description and the
// package's logo as its icon (an .ico that holds the PNG as it is, which
// Windows reads since Vista).
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "package/shortcut.h"
#include "package/shortcutbackend.h"
#include "platform/win32/wide.h"

using fw::win32::Narrow;
using fw::win32::Widen;

namespace shortcut {
namespace {

// COM for the calling thread, for as long as the object lives.
struct ComScope {
  // S_FALSE, for COM already initialised on this thread, is a success too and needs its own
  // CoUninitialize. A thread set up with another model makes the call fail, and that must not be
  // balanced.
  HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  ~ComScope() {
    if (SUCCEEDED(hr)) CoUninitialize();
  }
};

// Releases its interface at the end of the scope. Declare it after ComScope: destruction runs in
// reverse, and the interfaces must go before CoUninitialize.
template <typename T>
struct ComPtr {
  T* p = nullptr;
  ~ComPtr() {
    if (p) p->Release();
  }
};

// Ordinal comparison ignoring case: C:\Games\A.exe equals c:\games\a.exe. The disk is not
// consulted, so a short 8.3 name of the same file is different.
bool SameFile(const std::string& a, const std::string& b) {
  return CompareStringOrdinal(Widen(a).c_str(), -1, Widen(b).c_str(), -1, TRUE) == CSTR_EQUAL;
}

// A folder of that name counts as well.
bool Exists(const std::string& path) { return GetFileAttributesW(Widen(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

}  // namespace

std::string DesktopFolder() {
  PWSTR folder = nullptr;
  std::string path;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Desktop, 0, nullptr, &folder))) path = Narrow(folder);
  // The buffer has to be freed even when the call failed; null is accepted.
  CoTaskMemFree(folder);
  return path;
}

// Reads what the link stores without resolving it, so a target that has moved is not searched for.
// `target` changes only on success.
bool ReadShortcutTarget(const std::string& shortcutPath, std::string& target) {
  ComScope com;
  ComPtr<IShellLinkW> link;
  ComPtr<IPersistFile> file;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void**>(&link.p))) ||
      FAILED(link.p->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file.p))) ||
      FAILED(file.p->Load(Widen(shortcutPath).c_str(), STGM_READ))) {
    return false;
  }
  // The item list holds the target in UTF-16; wine's GetPath answers from
  // the link's ANSI copy, where every non-ASCII character is a '?'.
  wchar_t path[32768];
  PIDLIST_ABSOLUTE item = nullptr;
  bool found = SUCCEEDED(link.p->GetIDList(&item)) && item &&
               SHGetPathFromIDListEx(item, path, static_cast<DWORD>(std::size(path)), GPFIDL_DEFAULT);
  CoTaskMemFree(item);
  // GetPath returns S_FALSE when the link holds no path, so anything but S_OK is refused; a FAILED
  // test would let that through.
  if (!found && link.p->GetPath(path, static_cast<int>(std::size(path)), nullptr, SLGP_RAWPATH) != S_OK) return false;
  target = Narrow(path);
  return true;
}

bool HasDesktopShortcut(const char* executablePath, const char* desktopFolder) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(Widen(std::string(desktopFolder) + "\\*.lnk").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  bool has = false;
  int examined = 0;
  // FindFirstFileW has already delivered one file, so the body runs before the first
  // FindNextFileW. After the 1000th file 1000 <= 1000 still holds, so 1001 are examined at most.
  do {
    std::string target;
    has = ReadShortcutTarget(std::string(desktopFolder) + "\\" + Narrow(found.cFileName), target) &&
          SameFile(target, executablePath);
  } while (!has && ++examined <= 1000 && FindNextFileW(search, &found));
  FindClose(search);
  return has;
}

// Each step runs only while `hr` is a success, so the message shows the first failure's code. The
// link is built in memory and reaches the disk at Save. A taken name returns false without a
// message.
bool CreateShortcut(const std::string& targetPath, const std::string& shortcutPath, const ShortcutLook& look) {
  if (Exists(shortcutPath)) return false;
  // The result is ignored because an existing folder makes the call fail too; a folder that is
  // really absent shows up as an error from Save.
  CreateDirectoryW(Widen(fw::FolderOf(shortcutPath)).c_str(), nullptr);
  ComScope com;
  ComPtr<IShellLinkW> link;
  ComPtr<IPersistFile> file;
  HRESULT hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&link.p));
  if (SUCCEEDED(hr)) hr = link.p->SetPath(Widen(targetPath).c_str());
  if (SUCCEEDED(hr)) hr = link.p->SetWorkingDirectory(Widen(fw::FolderOf(targetPath)).c_str());
  if (SUCCEEDED(hr) && !look.name.empty()) hr = link.p->SetDescription(Widen(look.name).c_str());
  if (SUCCEEDED(hr)) {
    // Without an icon file the link shows the executable's first icon, index 0.
    hr = look.iconPath.empty() ? link.p->SetIconLocation(Widen(targetPath).c_str(), 0)
                               : link.p->SetIconLocation(Widen(look.iconPath).c_str(), 0);
  }
  if (SUCCEEDED(hr)) hr = link.p->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file.p));
  if (SUCCEEDED(hr)) hr = file.p->Save(Widen(shortcutPath).c_str(), TRUE);
  if (FAILED(hr)) {
    std::fprintf(stderr, "desktop shortcut: cannot write %s: error 0x%08lx\n", shortcutPath.c_str(),
                 static_cast<unsigned long>(hr));
    return false;
  }
  return true;
}

bool CreateShortcut(const std::string& targetPath, const std::string& shortcutPath, const char* iconPath) {
  return CreateShortcut(targetPath, shortcutPath, ShortcutLook{{}, iconPath ? iconPath : ""});
}

namespace backend {

const char kSeparator[] = "\\";
const char kExtension[] = ".lnk";

bool SamePath(const std::string& a, const std::string& b) { return SameFile(a, b); }

// Checked here as well because CreateShortcut's false does not tell a taken name from a failure,
// and the placement goes on to the next name only for kTaken.
Written CreateIfFree(const std::string& targetPath, const std::string& path, const ShortcutLook& look) {
  if (Exists(path)) return Written::kTaken;
  return CreateShortcut(targetPath, path, look) ? Written::kCreated : Written::kFailed;
}

}  // namespace backend

const char kIconFileName[] = "icon.ico";

// Builds the whole .ico in memory before the file is opened. The 24-byte minimum covers the reads
// below: width in bytes 16 to 19, height in 20 to 23.
bool WriteShortcutIcon(const std::vector<unsigned char>& png, const std::string& iconPath) {
  static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (png.size() < 24 || std::memcmp(png.data(), kSignature, 8) != 0 || std::memcmp(&png[12], "IHDR", 4) != 0) {
    std::fprintf(stderr, "desktop shortcut: the logo is no PNG picture; no icon\n");
    return false;
  }
  // One icon entry whose image is the PNG itself; 0 stands for 256 and more.
  auto side = [&](size_t at) {
    // PNG stores numbers high byte first: 0, 0, 0, 48 gives 48, while 0, 0, 1, 0 gives 256 and is
    // written as 0.
    const unsigned value = (png[at] << 24) | (png[at + 1] << 16) | (png[at + 2] << 8) | png[at + 3];
    return static_cast<unsigned char>(value >= 256 ? 0 : value);
  };
  std::vector<unsigned char> ico = {0, 0, 1, 0, 1, 0, side(16), side(20), 0, 0, 1, 0, 32, 0};
  const auto size = static_cast<std::uint32_t>(png.size());
  // The .ico wants the low byte first: a length of 0x1234 is stored as 34 12 00 00.
  for (int shift = 0; shift < 32; shift += 8) ico.push_back(static_cast<unsigned char>(size >> shift));
  // Offset of the image: the 14 bytes above, 4 of length and these 4 make 22. It must change if
  // the header grows.
  for (int shift = 0; shift < 32; shift += 8) ico.push_back(static_cast<unsigned char>(22u >> shift));
  ico.insert(ico.end(), png.begin(), png.end());

  CreateDirectoryW(Widen(fw::FolderOf(iconPath)).c_str(), nullptr);
  HANDLE file = CreateFileW(Widen(iconPath).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  DWORD written = 0;
  // A short write counts as a failure, hence the comparison with the full size.
  bool ok = file != INVALID_HANDLE_VALUE && WriteFile(file, ico.data(), static_cast<DWORD>(ico.size()), &written,
                                                      nullptr) && written == ico.size();
  // The handle is closed whether or not the write succeeded, and a failed close spoils the result
  // too.
  if (file != INVALID_HANDLE_VALUE && !CloseHandle(file)) ok = false;
  if (!ok) std::fprintf(stderr, "desktop shortcut: cannot write the icon %s\n", iconPath.c_str());
  return ok;
}

}  // namespace shortcut
