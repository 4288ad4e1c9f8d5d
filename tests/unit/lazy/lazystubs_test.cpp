// Functions bound on first use (cmake/LazyStubs.cmake), on a library of the
// test's own: this executable does not name liblazytarget.so, and every
// call goes through a generated stub. Each test runs in a process of its
// own, so each one's first call is the one that loads the library.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/lazylibraries.h"
#include "lazycaller.h"

namespace {

bool Mapped(const std::string& library) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line))
    if (line.find(library) != std::string::npos) return true;
  return false;
}

// Only a stub's first call goes through the resolver, so each kind of
// call below is the first one of its test.
TEST(LazyStubs, TheLibraryIsLoadedByTheFirstCallWithIntegersOnTheStack) {
  EXPECT_FALSE(Mapped("liblazytarget.so"));
  EXPECT_EQ(caller_sum9(), 285);  // 1·1 + 2·2 + … + 9·9: six in registers, three on the stack
  EXPECT_TRUE(Mapped("liblazytarget.so"));
}

TEST(LazyStubs, AFirstCallKeepsEveryVectorRegister) {
  EXPECT_DOUBLE_EQ(caller_mix(), 406.5);  // nine floating arguments: all eight registers and the stack
}

TEST(LazyStubs, AFirstCallKeepsTheVariadicRegisterCount) {
  char text[64];
  EXPECT_EQ(caller_format(text, sizeof text), 10);
  EXPECT_STREQ(text, "7 3.25 x 9");
}

TEST(LazyStubs, AFirstCallKeepsTheResultAddressOfALargeResult) {
  EXPECT_EQ(caller_big_sum(), 5678);
}

TEST(LazyStubs, FirstCallsFromManyThreadsAtOnceAllReachTheFunction) {
  constexpr int kThreads = 8;
  std::vector<long> results(kThreads);
  std::vector<std::thread> threads;
  std::atomic<int> waiting{kThreads};
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      --waiting;
      while (waiting > 0) std::this_thread::yield();
      results[static_cast<size_t>(i)] = caller_sum9();
    });
  for (std::thread& t : threads) t.join();
  for (long r : results) EXPECT_EQ(r, 285);
}

TEST(LazyStubs, ABacktraceInTheResolverReachesTheProgramsStart) {
  // The library's constructor unwinds from inside dlopen, under the resolver.
  EXPECT_TRUE(caller_loaded_from_program_start());
}

TEST(LazyStubs, AMissingLibraryEndsTheProgramNamingItAndItsPackage) {
  EXPECT_EXIT(caller_absent(), testing::ExitedWithCode(127),
              "缺少运行库 libmicroclient-absent\\.so\\.0, 请安装软件包 microclient-absent");
}

TEST(LazyStubs, AMissingLibraryGoesToTheHandlerBeforeTheEnd) {
  // The client's handler shows the start-up failure box; this one writes a
  // mark that only a call of the handler can produce.
  mc_lazy_set_failure_handler([](const char* text) { std::fprintf(stderr, "handler saw [%s]\n", text); });
  EXPECT_EXIT(caller_absent(), testing::ExitedWithCode(127),
              "handler saw \\[缺少运行库 libmicroclient-absent\\.so\\.0.*apt install microclient-absent\\): "
              "libmicroclient-absent\\.so\\.0: cannot open shared object file");
}

}  // namespace
