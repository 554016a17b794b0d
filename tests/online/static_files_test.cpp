// Which file a request names in the page's folder: only plain files inside it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

#include "platform/net/net.h"
#include "platform/net/static_files.h"

namespace {
namespace fs = std::filesystem;

TEST(StaticFiles, OnlyPlainFilesInsideTheFolderAreServed) {
  // The process id in the name keeps two runs at the same time out of each other's folders.
  const fs::path top = fs::temp_directory_path() / ("ragbrawl_static_" + std::to_string(::getpid()));
  // Ids are reused, so a run that ended early may have left this folder behind.
  fs::remove_all(top);
  fs::create_directories(top / "page" / "sub");
  fs::create_directories(top / "page" / "folder");
  std::ofstream(top / "page" / "index.html") << "page";
  std::ofstream(top / "page" / "sub" / "index.html") << "sub";
  std::ofstream(top / "page" / "ragbrawl.wasm") << "wasm";
  std::ofstream(top / "page" / ".hidden") << "x";
  // A real file one level above the served folder. Without it the escaping targets below could be
  // refused merely as missing.
  std::ofstream(top / "secret.txt") << "secret";
  // The link's own name lies inside the folder, so only resolving it shows that it leads out.
  fs::create_symlink(top / "secret.txt", top / "page" / "out.txt");
  // The temp path may itself contain links. Resolving it here lets the results compare equal to
  // root / c.file.
  const fs::path root = fs::canonical(top / "page");
  struct Case {
    const char* target;
    const char* file;  // relative to the folder, or null: refused
  } cases[] = {
      {"/", "index.html"},
      {"/?room=K3M7XY", "index.html"},
      {"/ragbrawl.wasm", "ragbrawl.wasm"},
      {"/sub/", "sub/index.html"},
      {"/../secret.txt", nullptr},
      {"/sub/../../secret.txt", nullptr},
      {"/%2e%2e/secret.txt", nullptr},
      {"/..%2fsecret.txt", nullptr},
      {"/sub\\..\\..\\secret.txt", nullptr},
      {"//etc/passwd", nullptr},
      {"/out.txt", nullptr},     // a link that leads out
      {"/.hidden", nullptr},
      {"/folder", nullptr},
      {"/missing.js", nullptr},
      {"relative.html", nullptr},
  };
  for (const Case& c : cases) {
    std::string why;
    const fs::path got = net::ResolveStaticFile(root, c.target, why);
    // A refusal needs both an empty path and a reason. The string is new for each case, so an
    // earlier reason cannot pass for this one.
    if (c.file) EXPECT_EQ(got, root / c.file) << c.target;
    else EXPECT_TRUE(got.empty() && !why.empty()) << c.target << " gave " << got;
  }
  EXPECT_STREQ(net::MimeType("x.wasm"), "application/wasm");
  fs::remove_all(top);
}

TEST(StaticFiles, WebSocketAddressesParseOnlyWhenWhole) {
  net::Url u;
  ASSERT_TRUE(net::ParseUrl("ws://127.0.0.1:8018/r/K3M7XY", u));
  EXPECT_EQ(u.host, "127.0.0.1");
  EXPECT_EQ(u.port, 8018);
  EXPECT_EQ(u.path, "/r/K3M7XY");
  // The brackets are not part of the host, and with no port given wss falls back to 443.
  ASSERT_TRUE(net::ParseUrl("wss://[::1]/r/new", u));
  EXPECT_TRUE(u.secure);
  EXPECT_EQ(u.host, "::1");
  EXPECT_EQ(u.port, 443);
  // Ports 0 and 65536 lie just outside the valid range 1 to 65535, and 8x has a digit followed by
  // junk.
  for (const char* bad : {"http://x/", "ws://", "ws://:80/", "ws://h:0/", "ws://h:65536/", "ws://h:8x/",
                          "ws://[::1/", "ws://h/a b"})
    EXPECT_FALSE(net::ParseUrl(bad, u)) << bad;
}
}  // namespace
