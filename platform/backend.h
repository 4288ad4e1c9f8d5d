#pragma once
// What each backend (platform/gtk, platform/win32) supplies to the shared
// parts of platform/. Not for code outside platform/.
#include <string>
#include <string_view>

#include "platform/msgbox.h"

namespace fw::backend {

// A run of GBK characters (ASCII bytes, 0x80 and lead/trail pairs whose trail
// lies in 0x40-0xFE without 0x7F) as UTF-8. False when some character of the
// run has no Unicode mapping; `out` is then unspecified.
bool GbkRunToUtf8(std::string_view gbk, std::string& out);

// Valid UTF-8 as GBK; characters GBK cannot hold become "?".
std::string ValidUtf8ToGbk(std::string_view utf8);

// The running executable's full path, UTF-8; empty when it cannot be read.
std::string ReadExecutablePath();

// The system's modal box for `request` (after the test seam): IDOK or IDCANCEL.
int ShowMessageBox(const MessageBoxRequest& request);
// The system's notice for `request`; returns at once.
void ShowNoticeBox(const MessageBoxRequest& request);

// Opens an http or https address with the desktop's default handler; false
// (the reason on standard error) when none took it.
bool OpenWebAddress(const std::string& url);

// A nested run of the main loop (a modal dialog's): RunModalLoop returns
// once QuitModalLoop has been called for it, from inside the run.
void* NewModalLoop();
void RunModalLoop(void* loop);
void QuitModalLoop(void* loop);
void FreeModalLoop(void* loop);

}  // namespace fw::backend
