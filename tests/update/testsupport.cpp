/*
 * Forks and runs the programs the update tests need and builds their fixtures on disk. Each
 * program goes through Spawn, which returns at once; RunCommand then waits for the exit status,
 * while the nginx start polls until the port answers. An NginxServer keeps its child's PID from a
 * successful start until Stop, and that PID alone decides whether there is anything to stop.
 * Signing needs a key pair generated first, because Sign uses the secret key path that Generate
 * stores.
 */
#include "testsupport.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace updatetest {

namespace {

// Standard input and output go to /dev/null; errors stay visible.
pid_t Spawn(const std::vector<std::string>& argv, const std::string& cwd) {
  // The pointers refer to the strings in argv, which outlive the call. The array is built before
  // the fork, so the child has nothing to allocate.
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = fork();
  // The parent leaves here with the child's PID, and a failed fork leaves with -1.
  if (pid != 0) return pid;
  // A child that can't enter the folder or run the program ends with 127, which RunCommand returns
  // as an ordinary exit status. _exit skips the exit handlers and the stdio buffers copied from
  // the parent, which would otherwise be written twice.
  if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(127);
  int null = open("/dev/null", O_RDWR);
  if (null >= 0) {
    dup2(null, 0);
    dup2(null, 1);
  }
  // execv doesn't search PATH, so argv[0] has to be a path.
  execv(args[0], args.data());
  _exit(127);
}

bool CanConnect(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  close(fd);
  return ok;
}

}  // namespace

bool WriteFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  return static_cast<bool>(out);
}

bool MakeDirs(const std::string& path) {
  // Makes each parent before its child: "/a/b" gives mkdir of "/a", then of "/a/b". The search
  // starts at 1 to pass over a leading slash, and the round without a further slash handles the
  // whole path and ends the loop.
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    std::string part = path.substr(0, slash);
    if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) return true;
  }
}

std::vector<std::string> ListDir(const std::string& path) {
  std::vector<std::string> names;
  // A folder that can't be opened gives the same empty list as an empty one.
  if (DIR* dir = opendir(path.c_str())) {
    while (dirent* entry = readdir(dir)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> ListTree(const std::string& root) {
  std::vector<std::string> paths;
  for (const std::string& name : ListDir(root)) {
    std::string path = root + "/" + name;
    paths.push_back(path);
    struct stat info{};
    // lstat doesn't follow symbolic links, so a link to a folder is listed but not entered, and a
    // link cycle can't cause endless recursion.
    if (lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
      for (std::string& sub : ListTree(path)) paths.push_back(std::move(sub));
    }
  }
  return paths;
}

pid_t StartCommand(const std::vector<std::string>& argv, const std::string& cwd) { return Spawn(argv, cwd); }

int RunCommand(const std::vector<std::string>& argv, const std::string& cwd) {
  pid_t pid = Spawn(argv, cwd);
  if (pid < 0) return -1;
  int status = 0;
  // A signal can interrupt the wait before the child has ended, so only EINTR repeats it.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int FreePort() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof addr;
  int port = 0;
  // The port in addr is still 0, which lets the kernel choose a free one; getsockname then reads
  // back which. The result stays 0 if either call fails.
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &size) == 0) {
    port = ntohs(addr.sin_port);
  }
  close(fd);
  return port;
}

NginxServer::~NginxServer() { Stop(); }

bool NginxServer::Start() {
  if (m_dir.path().empty() || !MakeDirs(www())) return false;
  // FreePort releases its port before nginx binds it, so another process can take it in between.
  // Each attempt therefore asks for a new port.
  for (int attempt = 0; attempt < 5; ++attempt) {
    if (StartOn(FreePort())) return true;
  }
  return false;
}

bool NginxServer::StartOn(int port) {
  const std::string& d = m_dir.path();
  std::ostringstream conf;
  // Workers run as root when we are root, so they can read our private folders.
  if (geteuid() == 0) conf << "user root;\n";
  // With the daemon off, the master stays our direct child, so the PID from Spawn is the one to
  // wait for and to signal. Logs and temporary paths all lie in the private folder. The probe
  // format starts each line with method, URI and status, as in "GET /files/v.txt 200", which tests
  // search for.
  conf << "daemon off;\n"
       << "worker_processes 1;\n"
       << "pid " << d << "/nginx.pid;\n"
       << "error_log " << d << "/error.log;\n"
       << "events { worker_connections 64; }\n"
       << "http {\n"
       << "  log_format probe '$request_method $request_uri $status ua=\"$http_user_agent\" "
          "cc=\"$http_cache_control\" pragma=\"$http_pragma\"';\n"
       << "  access_log " << d << "/access.log probe;\n"
       << "  client_body_temp_path " << d << "/body;\n"
       << "  proxy_temp_path " << d << "/proxy;\n"
       << "  fastcgi_temp_path " << d << "/fastcgi;\n"
       << "  uwsgi_temp_path " << d << "/uwsgi;\n"
       << "  scgi_temp_path " << d << "/scgi;\n"
       << "  default_type application/octet-stream;\n"
       << "  server {\n"
       << "    listen 127.0.0.1:" << port << ";\n"
       << "    root " << www() << ";\n"
       << "    location /moved/ { rewrite ^/moved/(.*)$ /$1 redirect; }\n"
       << "    location = /loop { return 302 /loop; }\n"
       << "  }\n"
       << "}\n";
  std::string confPath = d + "/nginx.conf";
  if (!WriteFile(confPath, conf.str())) return false;

  // The -e option names the error log before the configuration is read, so complaints about the
  // configuration land there too.
  pid_t pid = Spawn({"/usr/sbin/nginx", "-e", d + "/error.log", "-p", d, "-c", confPath}, d);
  if (pid < 0) return false;
  // Polls for about 10 s, 200 rounds with pauses of 50 ms.
  for (int i = 0; i < 200; ++i) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return false;  // ended: port taken or bad set-up
    if (CanConnect(port)) {
      // Set only once the server answers, so after a failed attempt Stop has nothing to signal.
      m_pid = pid;
      m_port = port;
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // Still running but never reachable: it is killed and reaped here because m_pid doesn't know
  // about it.
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return false;
}

void NginxServer::Stop() {
  // Makes a repeated Stop harmless, such as the destructor's after an explicit one.
  if (m_pid <= 0) return;
  // The master stops its workers on a fast shutdown.
  kill(m_pid, SIGTERM);
  waitpid(m_pid, nullptr, 0);
  m_pid = -1;
}

bool MinisignKey::Generate(const std::string& dir, const std::string& name) {
  m_secretPath = dir + "/" + name + ".key";
  std::string pubPath = dir + "/" + name + ".pub";
  if (RunCommand({"/usr/bin/minisign", "-G", "-W", "-f", "-p", pubPath, "-s", m_secretPath}) != 0) return false;
  std::istringstream lines(ReadFile(pubPath));
  std::string line;
  std::getline(lines, line);  // untrusted comment
  std::getline(lines, m_publicKey);
  // The second line of the public key file is the key itself; the prefix check catches a file that
  // is missing it.
  return m_publicKey.rfind("RW", 0) == 0;
}

bool MinisignKey::Sign(const std::string& file, bool legacy, const std::string& signaturePath,
                       const std::string& trustedComment) const {
  std::vector<std::string> argv = {"/usr/bin/minisign", "-S", "-s", m_secretPath, "-m", file};
  if (!trustedComment.empty()) {
    argv.push_back("-t");
    argv.push_back(trustedComment);
  }
  // Options that aren't asked for are left off the command line, so the tool's own defaults apply.
  if (legacy) argv.push_back("-l");
  if (!signaturePath.empty()) {
    argv.push_back("-x");
    argv.push_back(signaturePath);
  }
  return RunCommand(argv) == 0;
}

std::string PackedSuccessor(Successor kind, const std::string& version) {
  const char* stub = kind == Successor::kStarts    ? SUCCESSOR_STARTS_PATH
                     : kind == Successor::kCrashes ? SUCCESSOR_CRASHES_PATH
                                                   : SUCCESSOR_HANGS_PATH;
  // Version "1.10" gives a [global] section with the line version=1.10; an empty version leaves
  // the section without that line.
  const std::string cg = version.empty() ? "[global]\r\n" : "[global]\r\nversion=" + version + "\r\n";
  TempDir dir{"update-successor"};
  testsupport::WritePacked(dir / "build", ReadFile(stub), {{"config/cg.txt", cg}});
  // The bytes are read into the result before dir goes out of scope, so the caller depends on no
  // file.
  return ReadFile(dir / "build");
}

std::string ReplaceLine(const std::string& text, int index, const std::string& line) {
  std::string out;
  size_t start = 0;
  for (int i = 0;; ++i) {
    const size_t end = text.find('\n', start);
    // For "a\nb\n" and index 1, round 0 copies "a", round 1 puts in the new line, and round 2 adds
    // the empty rest, so the final newline survives. An index past the end changes nothing. In
    // CRLF text the "\r" belongs to the line and is replaced with it.
    out += i == index ? line : text.substr(start, end == std::string::npos ? end : end - start);
    if (end == std::string::npos) return out;
    out += '\n';
    start = end + 1;
  }
}

}  // namespace updatetest
