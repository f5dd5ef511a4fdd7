// The account's password through PAM, against PAM configurations of the
// test's own: pam_userdb over a file written here, pam_exec for a slow
// module. No system account or file under /etc is read or changed.
#include "app/account_check.h"

#include <poll.h>
#include <pwd.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

namespace {

const char kPassword[] = "Grüße€ 7";

uint64_t NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec) / 1000000;
}

class AccountCheckTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    char tmpl[] = "/tmp/fretmoor-pam-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    user_ = app::AccountUser();
    ASSERT_FALSE(user_.empty());
    // The system's own Python: Debian's dbm.ndbm writes the Berkeley DB
    // file that pam_userdb reads.
    const std::string cmd = "/usr/bin/python3 -c 'import dbm.ndbm, sys; d = dbm.ndbm.open(sys.argv[1], \"c\", 0o600); "
                            "d[sys.argv[2]] = sys.argv[3]; d.close()' " +
                            dir_ + "/users " + user_ + " '" + kPassword + "'";
    ASSERT_EQ(system(cmd.c_str()), 0);
    const std::string db = "auth required pam_userdb.so crypt=none db=" + dir_ + "/users\n";
    const std::string account = "account required pam_permit.so\n";
    Write("one", db + account);
    Write("two", db + db + account);  // asks twice
    Write("slow", "auth required pam_exec.so quiet /bin/sleep 5\n" + db + account);
    Write("noaccount", db);
  }
  static void TearDownTestSuite() {
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }
  static void Write(const std::string& name, const std::string& text) {
    mkdir((dir_ + "/" + name).c_str(), 0700);
    std::ofstream(dir_ + "/" + name + "/" + app::kAccountService) << text;
  }
  static std::string Conf(const char* name) { return dir_ + "/" + name; }

  // The verdict for one try, waited for.
  static bool Check(const char* conf, const std::string& typed) {
    std::string text = typed;
    app::AccountCheck c;
    if (!app::StartAccountCheck(user_, text.data(), text.size(), Conf(conf).c_str(), &c))
      return false;
    pollfd p{c.fd, POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 10000), 1);
    return app::FinishAccountCheck(&c);
  }

  static std::string dir_;
  static std::string user_;
};

std::string AccountCheckTest::dir_;
std::string AccountCheckTest::user_;

TEST_F(AccountCheckTest, OnlyTheExactPasswordIsAccepted) {
  const struct {
    const char* conf;
    std::string typed;
    bool accepted;
  } kCases[] = {
      {"one", kPassword, true},
      {"one", "grüße€ 7", false},          // letter case is kept
      {"one", "GRÜSSE€ 7", false},
      {"one", "Grüße€", false},
      {"one", "", false},
      {"one", std::string(kPassword) + std::string(1, '\0') + "x", false},  // no cut at a NUL
      {"one", std::string(300, 'a'), false},  // longer than any prompt holds
      {"two", kPassword, false},           // a second question is a refusal
      {"noaccount", kPassword, false},     // the account step must pass too
  };
  for (const auto& c : kCases)
    EXPECT_EQ(Check(c.conf, c.typed), c.accepted) << c.conf << " '" << c.typed << "'";
}

TEST_F(AccountCheckTest, TheTextIsWipedAndTheUserIsTheRealOne) {
  char text[] = "Grüße€ 7";
  app::AccountCheck c;
  ASSERT_TRUE(app::StartAccountCheck(user_, text, strlen(text), Conf("one").c_str(), &c));
  for (char b : std::string(text, sizeof text - 1)) EXPECT_EQ(b, '\0');
  pollfd p{c.fd, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 10000), 1);
  EXPECT_TRUE(app::FinishAccountCheck(&c));
  EXPECT_EQ(c.pid, -1);
  EXPECT_EQ(c.fd, -1);

  // $USER names nobody the check asks about.
  const char* was = getenv("USER");
  const std::string saved = was ? was : "";
  setenv("USER", "root-or-anyone-else", 1);
  EXPECT_EQ(app::AccountUser(), getpwuid(getuid())->pw_name);
  if (was) setenv("USER", saved.c_str(), 1); else unsetenv("USER");
}

// A slow module holds up nothing: the start returns at once, the verdict
// comes when the module is done, and a check no longer wanted ends at once.
TEST_F(AccountCheckTest, ASlowModuleBlocksNothing) {
  std::string text = kPassword;
  app::AccountCheck c;
  uint64_t t0 = NowMs();
  ASSERT_TRUE(app::StartAccountCheck(user_, text.data(), text.size(), Conf("slow").c_str(), &c));
  EXPECT_LT(NowMs() - t0, 1000u);
  pollfd p{c.fd, POLLIN, 0};
  EXPECT_EQ(poll(&p, 1, 1000), 0);
  ASSERT_EQ(poll(&p, 1, 10000), 1);
  EXPECT_GE(NowMs() - t0, 4500u);
  EXPECT_TRUE(app::FinishAccountCheck(&c));

  text = kPassword;
  ASSERT_TRUE(app::StartAccountCheck(user_, text.data(), text.size(), Conf("slow").c_str(), &c));
  t0 = NowMs();
  app::CancelAccountCheck(&c);
  EXPECT_LT(NowMs() - t0, 1000u);
  EXPECT_EQ(c.pid, -1);
}

}  // namespace
