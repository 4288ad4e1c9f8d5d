// URL building and file names of URL paths.
#include <gtest/gtest.h>


#include "update/updatetask.h"

namespace {

struct UrlCase {
  const char* server;
  int port;
  const char* path;
  const char* url;
};

TEST(UpdateRules, BuildUrl) {
  const UrlCase cases[] = {
      {"example.com", 80, "/v/version.txt", "http://example.com:80/v/version.txt"},
      {"10.0.0.7", 8080, "/Launcher", "http://10.0.0.7:8080/Launcher"},
      // A scheme already given, in any case, is kept as written and not doubled.
      {"http://example.com", 81, "/a", "http://example.com:81/a"},
      {"HTTP://Example.com", 81, "/a", "HTTP://Example.com:81/a"},
      {"hTtP://h", 1, "/a", "hTtP://h:1/a"},
      // Only "http://" counts as a scheme.
      {"https://h", 443, "/a", "http://https://h:443/a"},
      {"http:/h", 80, "/a", "http://http:/h:80/a"},
      // The server text is used verbatim, a path in it included.
      {"host/dir", 81, "/v.txt", "http://host/dir:81/v.txt"},
      {"h", -1, "/a", "http://h:-1/a"},
      {"h", 80, "", "http://h:80"},
      {"", 80, "/v/version.txt", ""},
  };
  for (const UrlCase& c : cases) {
    EXPECT_EQ(UpdateTask::BuildUrl(c.server, c.port, c.path), c.url) << c.server << " " << c.port << " " << c.path;
  }
}

TEST(UpdateRules, GetUrlFileName) {
  const std::pair<const char*, const char*> cases[] = {
      {"/v/version.txt", "version.txt"},
      {"version.txt", "version.txt"},
      {"/dir/", ""},
      {"\\win\\Launcher.exe", "Launcher.exe"},
      {"/a\\b/c", "c"},
      {"/a/b\\c", "c"},
      {"/", ""},
      {"", ""},
  };
  for (const auto& [text, name] : cases) EXPECT_EQ(GetUrlFileName(text), name) << text;
}

}  // namespace
