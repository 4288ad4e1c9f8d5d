/*
 * Turns the loader's stored settings into one TransferRequest and remembers success in
 * m_downloaded, so a failed download can be tried again.
 */
#include "update/urlloader.h"

#include "platform/selfpath.h"
#include "update/transfer.h"

// Does not reset m_downloaded: after a success, Download() returns true without fetching a newly
// set URL.
void CUrlLoader::SetUrlAndPath(const std::string& url, const std::string& localPath) {
  m_url = url;
  m_localPath = localPath;
}

bool CUrlLoader::Download() {
  if (m_downloaded) return true;
  if (m_localPath.empty()) return false;
  const TransferRequest request{.url = m_url,
                                .localPath = m_localPath,
                                .maxSize = m_maxSize,
                                .limits = m_limits,
                                .cancel = m_cancel,
                                .agent = fw::BaseName(fw::ExecutablePath())};
  m_downloaded = TransferToFile(request);
  return m_downloaded;
}
