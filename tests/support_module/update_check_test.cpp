/*
 * Follows an update check from its parts to the whole: versions are parsed and compared, a reply
 * is judged, the addresses are built, and then Uptodate runs against a local HTTP server. A reply
 * is a version, a bar and the text to announce. TALLYMAR_UPDATE_HOST steers the host and belongs
 * to the whole process, so the tests that set it put it back or remove it afterwards.
 */
#include "support/update_check.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "store/program/modules.h"
#include "support/local_http_server.h"
#include "support/test_support.h"

using namespace tallymar::support;
using tallymar::platform::HttpReply;
using tallymar::test::LocalHttpServer;

namespace {

// Parts compare as numbers and a missing part counts as zero: 1.10 is above 1.9, 1.06 equals 1.6,
// and 1.6.0 equals 1.6. Blanks and line ends around a version are accepted, blanks inside it are
// not.
TEST(UpdateCheck, VersionsAreDigitsAndDotsComparedPartByPart) {
  const std::pair<const char*, std::optional<std::vector<uint64_t>>> parsed[] = {
      {"1.6", std::vector<uint64_t>{1, 6}},   {"1.06", std::vector<uint64_t>{1, 6}},
      {" 1.7\r\n", std::vector<uint64_t>{1, 7}}, {"2", std::vector<uint64_t>{2}},
      {"1.6.1", std::vector<uint64_t>{1, 6, 1}}, {"", std::nullopt},
      {"   ", std::nullopt},                   {"1..6", std::nullopt},
      {".6", std::nullopt},                    {"1.6.", std::nullopt},
      {"v1.7", std::nullopt},                  {"1.7b", std::nullopt},
      {"-1.7", std::nullopt},                  {"1 .7", std::nullopt},
      {"99999999999999999999.1", std::nullopt},  // beyond 64 bits
      {"<html>", std::nullopt},
  };
  for (const auto& [text, parts] : parsed) EXPECT_EQ(ParseVersion(text), parts) << "'" << text << "'";

  const std::tuple<const char*, const char*, int> ordered[] = {
      {"1.5.9", "1.06", -1}, {"1.10", "1.9", 1}, {"1.6", "1.06", 0}, {"1.6.0", "1.6", 0}, {"1.6.1", "1.6", 1},
      {"2.0", "1.99", 1},    {"1.5", "1.6", -1}, {"1.7", "1.6", 1},  {"10", "9.9.9", 1},
  };
  for (const auto& [a, b, sign] : ordered) {
    // Both texts must parse, since an empty optional may not be dereferenced; keep unparsable
    // versions in the table above.
    const int result = CompareVersions(*ParseVersion(a), *ParseVersion(b));
    // Only the sign of the result counts, so it is reduced to -1, 0 or 1 before comparing.
    EXPECT_EQ((result > 0) - (result < 0), sign) << a << " vs " << b;
  }
}

TEST(UpdateCheck, OnlyAGoodReplyWithANewerVersionAnnouncesIt) {
  // Marks the reply as transferred, so that the outcome of a case hangs on status and body alone.
  auto reply = [](long status, std::string body) {
    HttpReply r;
    r.transferred = true;
    r.status = status;
    r.body = std::move(body);
    return r;
  };
  struct Case {
    const char* what;
    HttpReply reply;
    UpdateVerdict expected;
  };
  // An expected {} is the verdict without a notice; {false, text} announces the text. The two
  // characters "/n" in a reply turn into CR LF, while a backslash with n stays as it is. A status
  // such as 500 outweighs even version 9.9.
  const Case cases[] = {
      {"same version", reply(200, "1.6|Nothing new"), {}},
      {"same version widened", reply(200, "1.06|Nothing new"), {}},
      {"older", reply(200, "1.5|Old"), {}},
      {"older with three parts", reply(200, "1.5.9|Old"), {}},
      {"newer", reply(200, "1.7|Faster import./nNew charts."), {false, "Faster import.\r\nNew charts."}},
      {"two-digit minor", reply(200, "1.10|Ten"), {false, "Ten"}},
      {"major", reply(200, "2.0|Two"), {false, "Two"}},
      {"patch", reply(200, "1.6.1|Fix"), {false, "Fix"}},
      {"no text", reply(200, "1.7"), {false, ""}},
      {"third field never shown", reply(200, "1.7|Shown|Hidden"), {false, "Shown"}},
      {"backslash n is no line end", reply(200, "1.7|a\\nb"), {false, "a\\nb"}},
      {"version with a line break", reply(200, "1.6\r\n"), {}},
      {"version with blanks", reply(200, " 1.7 |x"), {false, "x"}},
      {"not found page", reply(404, "1.7|<html>Not found</html>"), {}},
      {"server error", reply(500, "9.9|x"), {}},
      {"redirect not followed to a version", reply(301, "1.7|x"), {}},
      {"empty reply", reply(200, ""), {}},
      {"HTML page", reply(200, "<html><body>Welcome</body></html>"), {}},
      {"text before the version", reply(200, "version 1.7|x"), {}},
      {"nothing came back", HttpReply{}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(JudgeUpdateReply(c.reply, "1.6"), c.expected) << c.what;
  // A running version that is no version cannot be compared: no notice.
  EXPECT_TRUE(JudgeUpdateReply(reply(200, "1.7|x"), "").upToDate);
}

TEST(UpdateCheck, AddressesComeFromAPlainHostSetting) {
  const char* saved = std::getenv("TALLYMAR_UPDATE_HOST");
  // The value is copied because setenv may invalidate the pointer from getenv; the pointer itself
  // then only tells whether the variable was set, which an empty string could not.
  const std::string keep = saved ? saved : "";
  const std::pair<const char*, const char*> hosts[] = {
      {"updates.example.org", "updates.example.org"},
      {"127.0.0.1:8080", "127.0.0.1:8080"},
      {"", "www.orvenic.nl"},
      {"evil.example/x?y", "www.orvenic.nl"},
      {"user@evil.example", "www.orvenic.nl"},
      {"-x", "www.orvenic.nl"},
  };
  // A setting that is more than a host with an optional port is rejected whole, not trimmed:
  // "evil.example/x?y" gives the default host, not "evil.example".
  for (const auto& [setting, host] : hosts) {
    ::setenv("TALLYMAR_UPDATE_HOST", setting, 1);
    EXPECT_EQ(MakerHost(), host) << setting;
  }
  ::setenv("TALLYMAR_UPDATE_HOST", "h.example:81", 1);
  // The version text is fetched over http, the two pages are https, and a port in the setting is
  // kept in all three.
  EXPECT_EQ(UpdateInformationAddress(), "http://h.example:81/update/Tallymar.txt");
  EXPECT_EQ(ProductPageAddress(), "https://h.example:81/software/tallymar");
  EXPECT_EQ(MakerSiteAddress(), "https://h.example:81/");
  if (saved) ::setenv("TALLYMAR_UPDATE_HOST", keep.c_str(), 1);
  else ::unsetenv("TALLYMAR_UPDATE_HOST");
}

class UpdateCheckServer : public tallymar::test::StoreTest {
 protected:
  // Runs even when an assertion ends a test early, so the address of a stopped server does not
  // leak into later tests.
  void TearDown() override {
    ::unsetenv("TALLYMAR_UPDATE_HOST");
    StoreTest::TearDown();
  }
};

TEST_F(UpdateCheckServer, UptodateAsksTheMakersHostAndStoresTheAnnouncement) {
  struct Case {
    const char* what;
    LocalHttpServer::Reply reply;
    bool upToDate;
    std::string announcement;
  };
  // "before" is the text stored ahead of the call: it must survive whenever nothing newer is
  // found.
  const Case cases[] = {
      {"newer", {200, "1.7|Version 1.7/nwith charts", "text/plain"}, false, "Version 1.7\r\nwith charts"},
      {"same", {200, "1.6|", "text/plain"}, true, "before"},
      {"not found", {404, "1.7|<h1>Not found</h1>", "text/html"}, true, "before"},
      {"bad body", {200, "\x89PNG\r\n", "image/png"}, true, "before"},
  };
  for (const auto& c : cases) {
    LocalHttpServer server([&](const LocalHttpServer::Request&) { return c.reply; });
    ::setenv("TALLYMAR_UPDATE_HOST", server.baseUrl().substr(7).c_str(), 1);
    RIVIruFUNCT::sProgvers = "1.6";
    RIVIruFUNCT::sUpdate = std::string("before");
    EXPECT_EQ(RIVIruFUNCT::Uptodate(), c.upToDate) << c.what;
    EXPECT_EQ(RIVIruFUNCT::sUpdate.get(), c.announcement) << c.what;
    // Stops the test here if no request came, as the next line reads the first one.
    ASSERT_EQ(server.requests().size(), 1u) << c.what;
    EXPECT_EQ(server.requests()[0].target, "/update/Tallymar.txt");
  }
}

TEST_F(UpdateCheckServer, NoReplyInTimeOrNoServerIsUpToDate) {
  // The delayed reply holds 9.9, which would be announced if it were awaited, so an up-to-date
  // verdict shows that the check gave up before the 4000 milliseconds were over.
  LocalHttpServer stalled([](const LocalHttpServer::Request&) {
    LocalHttpServer::Reply reply{200, "9.9|Too late", "text/plain"};
    reply.stallMilliseconds = 4000;
    return reply;
  });
  EXPECT_TRUE(CheckForUpdate(stalled.baseUrl() + "/update/Tallymar.txt", "1.6", 1).upToDate);

  // A port with nothing listening: the connection is refused at once.
  std::string closedAddress;
  {
    // The server lives only to obtain a port: it is destroyed at the end of this block, while the
    // copied address outlives it.
    LocalHttpServer gone([](const LocalHttpServer::Request&) { return LocalHttpServer::Reply{}; });
    closedAddress = gone.baseUrl();
  }
  ::setenv("TALLYMAR_UPDATE_HOST", closedAddress.substr(7).c_str(), 1);
  RIVIruFUNCT::sProgvers = "1.6";
  RIVIruFUNCT::sUpdate = std::string();
  EXPECT_TRUE(RIVIruFUNCT::Uptodate());
  EXPECT_EQ(RIVIruFUNCT::sUpdate.get(), "");
}

}  // namespace
