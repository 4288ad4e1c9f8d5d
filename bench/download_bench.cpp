// Resident memory while CUrlLoader downloads files of growing size from nginx
// on 127.0.0.1. The peak resident set is reset before each download
// (/proc/self/clear_refs) and read afterwards, so `rss_growth_kB` is how far
// the download raised memory above where it started. A flat loader shows the
// same small growth at every size; the in-memory comparison shows what the
// measurement sees when a body is held whole. The `curl` tool downloading the
// same files to disk is the reference for throughput (CUrlLoader should
// reach at least 0.9x its bytes per second); its `peak_rss_kB` is the whole
// tool's peak resident set (wait4), for scale.
//
//   build/bin/update_download_bench
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <libsoup/soup.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "testsupport.h"
#include "update/urlloader.h"

namespace {

using namespace updatetest;

constexpr std::int64_t kMiB = 1024 * 1024;

long StatusKb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  size_t length = std::strlen(field);
  while (std::getline(status, line)) {
    if (line.compare(0, length, field) == 0 && line[length] == ':') return std::stol(line.substr(length + 1));
  }
  return -1;
}

bool ResetPeak() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  return static_cast<bool>(clear);
}

struct Fixture {
  NginxServer server;
  TempDir local{"update-bench"};
  bool ready = false;

  Fixture() {
    unsetenv("http_proxy");
    ready = server.Start();
  }

  // A file of `mib` MiB with varied content, made once.
  std::string Url(std::int64_t mib) {
    std::string name = "file" + std::to_string(mib);
    std::string path = server.www() + "/" + name;
    if (!Exists(path)) {
      std::string block(kMiB, '\0');
      for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 2654435761u >> 24);
      std::ofstream out(path, std::ios::binary);
      for (std::int64_t i = 0; i < mib; ++i) out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
    return "http://127.0.0.1:" + std::to_string(server.port()) + "/" + name;
  }
};

Fixture& Shared() {
  static Fixture fixture;
  return fixture;
}

// The shared server, or null with the run marked failed when it is not there.
Fixture* ServerOrSkip(benchmark::State& state) {
  Fixture& f = Shared();
  if (f.ready) return &f;
  state.SkipWithError("nginx did not start");
  return nullptr;
}

void BM_CUrlLoaderDownload(benchmark::State& state) {
  Fixture* server = ServerOrSkip(state);
  if (!server) return;
  Fixture& f = *server;
  const std::int64_t mib = state.range(0);
  const std::string url = f.Url(mib);
  const std::string local = f.local / "download.bin";
  long growth = 0;
  long rssBefore = 0;
  for (auto _ : state) {
    if (!ResetPeak()) {
      state.SkipWithError("cannot reset the peak resident set");
      return;
    }
    rssBefore = StatusKb("VmRSS");
    CUrlLoader loader;
    loader.SetUrlAndPath(url, local);
    if (!loader.Download()) {
      state.SkipWithError("download failed");
      return;
    }
    growth = std::max(growth, StatusKb("VmHWM") - rssBefore);
    state.PauseTiming();
    unlink(local.c_str());
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * mib * kMiB);
  state.counters["rss_before_kB"] = static_cast<double>(rssBefore);
  state.counters["rss_growth_kB"] = static_cast<double>(growth);
}
BENCHMARK(BM_CUrlLoaderDownload)->Arg(16)->Arg(128)->Arg(512)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

// The reference: the curl tool, started per download, writing to a file.
void BM_CurlToolReference(benchmark::State& state) {
  Fixture* server = ServerOrSkip(state);
  if (!server) return;
  Fixture& f = *server;
  const std::int64_t mib = state.range(0);
  const std::string url = f.Url(mib);
  const std::string local = f.local / "curl.bin";
  long peak = 0;
  for (auto _ : state) {
    const char* argv[] = {"curl", "--silent", "--show-error", "--fail", "--noproxy", "*", "--output", local.c_str(),
                          url.c_str(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "curl", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) {
      state.SkipWithError("cannot start curl (package curl)");
      return;
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("curl failed");
      return;
    }
    peak = std::max(peak, usage.ru_maxrss);
    state.PauseTiming();
    unlink(local.c_str());
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * mib * kMiB);
  state.counters["peak_rss_kB"] = static_cast<double>(peak);
}
// Wall-clock time on both sides: the tool's work is in another process.
BENCHMARK(BM_CurlToolReference)->Arg(16)->Arg(128)->Arg(512)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

// For comparison only: the same transfer kept whole in memory.
void BM_InMemoryForComparison(benchmark::State& state) {
  Fixture* server = ServerOrSkip(state);
  if (!server) return;
  Fixture& f = *server;
  const std::int64_t mib = state.range(0);
  const std::string url = f.Url(mib);
  long growth = 0;
  for (auto _ : state) {
    ResetPeak();
    long before = StatusKb("VmRSS");
    g_autoptr(SoupSession) session = soup_session_new();
    g_autoptr(SoupMessage) message = soup_message_new(SOUP_METHOD_GET, url.c_str());
    g_autoptr(GError) error = nullptr;
    g_autoptr(GBytes) body = soup_session_send_and_read(session, message, nullptr, &error);
    growth = std::max(growth, StatusKb("VmHWM") - before);
    if (!body) {
      state.SkipWithError(error->message);
      return;
    }
  }
  state.SetBytesProcessed(state.iterations() * mib * kMiB);
  state.counters["rss_growth_kB"] = static_cast<double>(growth);
}
BENCHMARK(BM_InMemoryForComparison)->Arg(128)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
