/*
 * Tests reading and writing INI files through the profile calls, against real files in a temporary
 * directory. The fixture points the layer at that directory, and its helpers place and fetch raw
 * bytes beneath the API, so a test can compare the whole file byte for byte after a write. The
 * later tests turn on held reads, where the text of an earlier good read answers when the file is
 * gone, unfit or has lost keys. Those need a fixed order: put the file, set the read mode, read
 * once to fill the held text, then disturb the file. Held text lives until ShutdownKernel, which
 * tests call between rows to start afresh.
 */
#include <fcntl.h>
#include <grp.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "kernel/kernel_fixture.h"
#include "platform/layer.h"
#include "platform/win.h"
#include "lib/need.h"

namespace {

namespace fs = std::filesystem;

// Gives each test an empty profile directory of its own and puts the previous one back afterwards,
// so no test sees another's files.
class ProfileTest : public KernelTest {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/fm-profile-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    saved_ = layer::ProfileDirectory();
    layer::SetProfileDirectory(dir_);
  }
  void TearDown() override {
    layer::SetProfileDirectory(saved_);
    std::error_code ec;
    // A test may have taken permissions away, and emptying a directory needs them. The error code
    // keeps cleanup from throwing when the directory is already gone.
    fs::permissions(dir_, fs::perms::all, ec);
    fs::remove_all(dir_, ec);
    KernelTest::TearDown();
  }
  std::string Path(const char* file = "control.ini") { return dir_ + "/" + file; }
  void Put(const std::string& text, const char* file = "control.ini") {
    // Binary mode keeps CR LF and LF as given, which the byte comparisons rely on.
    std::ofstream(Path(file), std::ios::binary) << text;
  }
  // Returns an empty string for a file that cannot be opened, so a missing file and an empty one
  // look alike here.
  std::string Get(const char* file = "control.ini") {
    std::ifstream f(Path(file), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  // The file names in the directory, to show that no temporary stays.
  int Entries() {
    int n = 0;
    for (auto& e : fs::directory_iterator(dir_)) (void)e, ++n;
    return n;
  }
  // The size goes to the call as given, so it must not exceed the 256 bytes of buf.
  std::string Read(const char* sec, const char* key, const char* def = "<def>",
                   int16_t size = 100) {
    char buf[256];
    GetPrivateProfileString(sec, key, def, buf, size, "control.ini");
    return buf;
  }
  BOOL Write(const char* sec, const char* key, const char* value) {
    return WritePrivateProfileString(sec, key, value, "control.ini");
  }
  std::string dir_, saved_;
};

// Holds what a writer could easily disturb: comments, blank lines, a section name in lower case
// and a key line with stray blanks.
const char kControlIni[] =
    "; control.ini of a test machine\r\n"
    "[Desktop]\r\n"
    "Wallpaper=leaves.bmp\r\n"
    "\r\n"
    "[screen saver.fretmoor]\r\n"
    "; the saver's own\r\n"
    "  CLEAR = 1  \r\n"
    "Red=255\r\n"
    "\r\n"
    "[Other]\r\n"
    "Key=v\r\n";

// A changed line is written anew as key=value with the file's own spelling of the key: "  CLEAR =
// 1  " becomes "CLEAR=0". A new key goes after the last key of its section, ahead of the blank
// line, and a new section goes at the end.
TEST_F(ProfileTest, WritesKeepEveryOtherByte) {
  Put(kControlIni);
  ASSERT_TRUE(Write("Screen Saver.Fretmoor", "Clear", "0"));
  ASSERT_TRUE(Write("Screen Saver.Fretmoor", "Height", "65503"));
  ASSERT_TRUE(Write("ScreenSaver", "Password", "ABC"));
  // Matches the section and key just written despite the different case, so it replaces the value
  // instead of adding a second entry.
  ASSERT_TRUE(Write("screensaver", "password", "XYZ"));
  ASSERT_TRUE(Write("Screen Saver.Fretmoor", "Red", "255"));  // unchanged
  EXPECT_EQ(Get(),
            "; control.ini of a test machine\r\n"
            "[Desktop]\r\n"
            "Wallpaper=leaves.bmp\r\n"
            "\r\n"
            "[screen saver.fretmoor]\r\n"
            "; the saver's own\r\n"
            "CLEAR=0\r\n"
            "Red=255\r\n"
            "Height=65503\r\n"
            "\r\n"
            "[Other]\r\n"
            "Key=v\r\n"
            "[ScreenSaver]\r\n"
            "Password=XYZ\r\n");
  // Only control.ini itself is left, so the writes cleaned up their temporaries.
  EXPECT_EQ(Entries(), 1);
  EXPECT_EQ(Read("SCREEN SAVER.FRETMOOR", "clear"), "0");
  // Blanks around section and key names are ignored in lookups.
  EXPECT_EQ(Read("  Other ", " KEY "), "v");
}

TEST_F(ProfileTest, LineEndsAndAMissingFinalNewlineStay) {
  Put("[a]\nx=1\n[b]\ny=2");
  ASSERT_TRUE(Write("a", "x", "10"));
  // The new line takes the LF ending of the lines around it.
  ASSERT_TRUE(Write("a", "z", "3"));
  EXPECT_EQ(Get(), "[a]\nx=10\nz=3\n[b]\ny=2");
  // Changing the last line must not give it the newline it never had.
  ASSERT_TRUE(Write("b", "y", "20"));
  EXPECT_EQ(Get(), "[a]\nx=10\nz=3\n[b]\ny=20");
  // Appending a section first has to end the open last line, or "[c]" would become part of y's
  // value. The appended lines end in CR LF even though the older ones use LF.
  ASSERT_TRUE(Write("c", "w", "1"));
  EXPECT_EQ(Get(), "[a]\nx=10\nz=3\n[b]\ny=20\r\n[c]\r\nw=1\r\n");
}

// With no key to follow, the new line goes directly below the header, ahead of the comment.
TEST_F(ProfileTest, NewKeyInASectionWithoutKeysGoesAfterItsHeader) {
  Put("[empty]\r\n; nothing yet\r\n\r\n[next]\r\nk=1\r\n");
  ASSERT_TRUE(Write("EMPTY", "first", "yes"));
  EXPECT_EQ(Get(), "[empty]\r\nfirst=yes\r\n; nothing yet\r\n\r\n[next]\r\nk=1\r\n");
}

// A new file holds the password's scramble: it and the folders made for it
// are for this user alone. A file that exists keeps its mode and owner.
TEST_F(ProfileTest, CreatesTheFileAndTheDirectory) {
  ASSERT_TRUE(Write("Screen Saver.Fretmoor", "Clear", "1"));
  EXPECT_EQ(Get(), "[Screen Saver.Fretmoor]\r\nClear=1\r\n");
  struct stat st;
  ASSERT_EQ(stat(Path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Two levels are missing here, so the write has to create both folders and then the file.
  layer::SetProfileDirectory(dir_ + "/deep/er");
  ASSERT_TRUE(WritePrivateProfileString("s", "k", "v", "control.ini"));
  EXPECT_TRUE(fs::exists(dir_ + "/deep/er/control.ini"));
  for (const std::string& p : {dir_ + "/deep", dir_ + "/deep/er", dir_ + "/deep/er/control.ini"}) {
    ASSERT_EQ(stat(p.c_str(), &st), 0);
    // Masks the group and other bits: none may be set, whatever the owner's bits are.
    EXPECT_EQ(st.st_mode & 077, 0u) << p;
  }

  layer::SetProfileDirectory(dir_);
  chmod(Path().c_str(), 0644);
  // Only root may give a file away, so the ownership half of the test runs only as root.
  if (geteuid() == 0) {
    ASSERT_EQ(chown(Path().c_str(), 65534, 65534), 0);
  }
  // If the write replaces the file with a new one, mode and owner must be carried over, or the
  // result would fall back to 0600 and the writer's own id.
  ASSERT_TRUE(Write("Screen Saver.Fretmoor", "Clear", "0"));
  ASSERT_EQ(stat(Path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  if (geteuid() == 0) {
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
  }
}

TEST_F(ProfileTest, NullValueDeletesAKeyAndNullKeyASection) {
  Put(kControlIni);
  ASSERT_TRUE(Write("Screen Saver.Fretmoor", "Red", nullptr));
  // Removes the section whole: header, keys and the blank line that followed them.
  ASSERT_TRUE(Write("Desktop", nullptr, nullptr));
  // Deleting what is not there counts as success and must not create the section.
  ASSERT_TRUE(Write("Nowhere", "k", nullptr));
  ASSERT_TRUE(Write("Nowhere", nullptr, nullptr));
  EXPECT_EQ(Get(),
            "; control.ini of a test machine\r\n"
            "[screen saver.fretmoor]\r\n"
            "; the saver's own\r\n"
            "  CLEAR = 1  \r\n"
            "\r\n"
            "[Other]\r\n"
            "Key=v\r\n");
}

TEST_F(ProfileTest, RefusesTextThatWouldBreakTheFile) {
  Put(kControlIni);
  struct Case {
    const char* sec;
    const char* key;
    const char* value;
  };
  // Each row would read back as something else: a line end starts a new line, a bracket spoils the
  // header, "k=x" would split at the first equals sign, and a key starting with ";" or "[" would
  // turn into a comment or a header.
  const Case refused[] = {
      {"a\r\nb", "k", "v"}, {"a]b", "k", "v"}, {"[a", "k", "v"},
      {"a\nb", "k", "v"},   {"s", "k=x", "v"}, {"s", "k\n", "v"},
      {"s", "[k", "v"},     {"s", ";k", "v"},  {"s", "", "v"},
      {"s", "k", "v\r\n[Desktop]"},            {"s", "k", "v\n"},
      {nullptr, "k", "v"},
  };
  for (const Case& c : refused)
    EXPECT_EQ(Write(c.sec, c.key, c.value), FALSE) << (c.sec ? c.sec : "null");
  // A file must be a plain name inside the profile directory: path separators, dot names and the
  // empty name are refused.
  for (const char* file : {"../control.ini", "sub/control.ini", ".", "..", ""})
    EXPECT_EQ(WritePrivateProfileString("s", "k", "v", file), FALSE) << file;
  EXPECT_EQ(WritePrivateProfileString("s", "k", "v", nullptr), FALSE);
  EXPECT_EQ(Get(), kControlIni);
  EXPECT_EQ(Entries(), 1);
  // A value may hold '=', '[' and ';': only line ends are refused there.
  ASSERT_TRUE(Write("Other", "Key", "a=b[c];d"));
  EXPECT_EQ(Read("Other", "Key"), "a=b[c];d");
}

TEST_F(ProfileTest, ReadOnlyFileAndDirectoryInPlaceFail) {
  Put(kControlIni);
  chmod(Path().c_str(), 0444);
  // Root is not stopped by mode bits, so when the test runs as root the refusal has to come from
  // the writer itself.
  EXPECT_EQ(Write("Other", "Key", "w"), FALSE);
  EXPECT_EQ(Get(), kControlIni);
  EXPECT_EQ(Read("Other", "Key"), "v");
  EXPECT_EQ(Entries(), 1);
  chmod(Path().c_str(), 0640);
  ASSERT_TRUE(Write("Other", "Key", "w"));
  struct stat st;
  ASSERT_EQ(stat(Path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);  // permission bits survive

  // Puts a directory where the file should be: writes must fail, reads must give the default, and
  // the directory must survive.
  fs::remove(Path());
  fs::create_directory(Path());
  EXPECT_EQ(Write("Other", "Key", "w"), FALSE);
  EXPECT_EQ(Read("Other", "Key"), "<def>");
  EXPECT_EQ(GetPrivateProfileInt("Other", "Key", 7, "control.ini"), 7);
  EXPECT_TRUE(fs::is_directory(Path()));
}

TEST_F(ProfileTest, ADirectoryThatCannotBeCreatedFails) {
  // A plain file stands where a folder is needed, so creating the path below it fails.
  Put("x", "plain");
  layer::SetProfileDirectory(dir_ + "/plain/sub");
  EXPECT_EQ(Write("s", "k", "v"), FALSE);
  EXPECT_EQ(Read("s", "k"), "<def>");
  EXPECT_EQ(Get("plain"), "x");
}

TEST_F(ProfileTest, AFullDiskLeavesTheOldFile) {
  // A 16 KB file system holds the old file but not the old file and its
  // replacement. Only where we may mount one.
  std::string small = dir_ + "/small";
  fs::create_directory(small);
  FM_NEED_PRIVILEGE(mount("tmpfs", small.c_str(), "tmpfs", 0, "size=16k") == 0,
                    "cannot mount a small file system here");
  layer::SetProfileDirectory(small);
  // With 4 KB pages the numbers work out like this: the first file is 6009 bytes and takes 8 KB.
  // With the second key it would be 12013 bytes and take 12 KB, and 8 + 12 is more than the 16 KB
  // available.
  std::string v(6000, 'x');
  EXPECT_TRUE(Write("s", "a", v.c_str()));
  std::string before = Get("small/control.ini");
  EXPECT_EQ(Write("s", "b", v.c_str()), FALSE);
  EXPECT_EQ(Get("small/control.ini"), before);
  int entries = 0;
  for (auto& e : fs::directory_iterator(small)) (void)e, ++entries;
  EXPECT_EQ(entries, 1);  // no temporary left behind
  // Must come before TearDown, since a directory that is still a mount point cannot be removed.
  umount(small.c_str());
}

// A killed writer's temporary file is cleared by a later write once it is
// old enough that no write can still be using it; a recent one stays, and so
// does anything else in the directory.
TEST_F(ProfileTest, LeftoverTemporariesAreClearedWhenStale) {
  Put(kControlIni);
  // The first two names end in six letters or digits, as a temporary made from a template does;
  // "notes" has five, so it must not be taken for one.
  Put("half", ".control.ini.AbC123");
  Put("fresh", ".control.ini.Xy9876");
  Put("mine", ".control.ini.notes");
  // One hour back, for both access and modification time. Only the first leftover gets it; the
  // other two keep the present time.
  struct timespec old[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, Path(".control.ini.AbC123").c_str(), old, 0), 0);
  EXPECT_TRUE(Write("Other", "Key", "w"));
  EXPECT_FALSE(fs::exists(Path(".control.ini.AbC123")));
  EXPECT_EQ(Get(".control.ini.Xy9876"), "fresh");
  EXPECT_EQ(Get(".control.ini.notes"), "mine");
  // What remains is control.ini, the recent temporary and the notes file.
  EXPECT_EQ(Entries(), 3);
}

TEST_F(ProfileTest, InjectedFaultTouchesNothing) {
  Put(kControlIni);
  // Makes the first profile write from here on fail; the write at the end of the test shows that
  // the following one works again.
  layer::FailNth(layer::Fault::ProfileWrite, 1);
  EXPECT_EQ(Write("Other", "Key", "w"), FALSE);
  EXPECT_EQ(Get(), kControlIni);
  EXPECT_EQ(Entries(), 1);
  EXPECT_TRUE(Write("Other", "Key", "w"));
}

TEST_F(ProfileTest, IntegersReadAsSixteenBits) {
  Put("[n]\r\n"
      "big=65503\r\nmax=65535\r\nwrap=65536\r\nminus=-5\r\nlead=  12abc\r\n"
      "empty=\r\nletters=abc\r\nzero=0\r\nplus=+4\r\nhuge=123456789\r\n"
      "neg16=-32768\r\nspaceplus=  +7x\r\nsigns=+-3\r\n");
  struct Case {
    const char* key;
    UINT value;
  };
  // Values are kept modulo 65536: 65536 gives 0, -5 gives 65531, and 123456789 gives 52501.
  // Parsing skips leading blanks, takes one sign and stops at the first non-digit, so "+-3" is 0.
  // A key that is present but has no number gives 0; only a missing key gives the default, 77.
  const Case cases[] = {
      {"big", 65503}, {"max", 65535},  {"wrap", 0},     {"minus", 65531},
      {"lead", 12},   {"empty", 0},    {"letters", 0},  {"zero", 0},
      {"plus", 4},    {"huge", 52501}, {"neg16", 32768}, {"missing", 77},
      {"spaceplus", 7}, {"signs", 0}};
  for (const Case& c : cases)
    EXPECT_EQ(GetPrivateProfileInt("n", c.key, 77, "control.ini"), c.value) << c.key;
  // Read as signed, 65503 is 65503 - 65536 = -33, which is how negative settings survive the
  // unsigned return type.
  EXPECT_EQ(int16_t(GetPrivateProfileInt("N", "BIG", 0, "control.ini")), -33);
  EXPECT_EQ(int16_t(GetPrivateProfileInt("n", "none", -1, "control.ini")), -1);
  EXPECT_EQ(GetPrivateProfileInt("n", "big", 3, "nofile.ini"), 3u);
}

TEST_F(ProfileTest, EveryWrittenWordComesBack) {
  // 256 files of 256 keys, as WriteProfileNumber writes them ("%u").
  for (uint32_t hi = 0; hi < 256; ++hi) {
    std::string text = "[s]\r\n";
    for (uint32_t lo = 0; lo < 256; ++lo)
      text += "k" + std::to_string(lo) + "=" + std::to_string(hi * 256 + lo) + "\r\n";
    // Each round puts new values under the same 256 keys, so a reader working from an outdated
    // copy would return numbers that are 256 too small.
    Put(text);
    for (uint32_t lo = 0; lo < 256; ++lo) {
      std::string key = "k" + std::to_string(lo);
      ASSERT_EQ(GetPrivateProfileInt("s", key.c_str(), 0, "control.ini"), hi * 256 + lo);
    }
  }
}

TEST_F(ProfileTest, StringsAreCutToTheBuffer) {
  Put("[s]\r\nface=Times New Roman\r\nempty=\r\n");
  char buf[32];
  // The filler shows which bytes a call wrote and which it left alone.
  std::memset(buf, '#', sizeof buf);
  // A size of 6 leaves room for five characters and the NUL, in buf[0] to buf[5]. The result
  // counts the characters without the NUL, and buf[6] must keep its filler.
  EXPECT_EQ(GetPrivateProfileString("s", "face", "Arial", buf, 6, "control.ini"), 5);
  EXPECT_STREQ(buf, "Times");
  EXPECT_EQ(buf[6], '#');
  EXPECT_EQ(GetPrivateProfileString("s", "face", "Arial", buf, 1, "control.ini"), 0);
  EXPECT_STREQ(buf, "");
  // A key with an empty value is present, so the default is not used.
  EXPECT_EQ(GetPrivateProfileString("s", "empty", "Arial", buf, 32, "control.ini"), 0);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(GetPrivateProfileString("s", "gone", "Arial", buf, 32, "control.ini"), 5);
  EXPECT_STREQ(buf, "Arial");
  EXPECT_EQ(GetPrivateProfileString("s", "gone", "Arial", buf, 3, "control.ini"), 2);
  EXPECT_STREQ(buf, "Ar");
  // The default loses its trailing blanks and keeps its leading ones.
  EXPECT_EQ(GetPrivateProfileString("s", "gone", " Arial \t ", buf, 32, "control.ini"), 6);
  EXPECT_STREQ(buf, " Arial");
  EXPECT_EQ(GetPrivateProfileString("s", "gone", "   ", buf, 32, "control.ini"), 0);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(GetPrivateProfileString("s", "gone", nullptr, buf, 32, "control.ini"), 0);
  EXPECT_STREQ(buf, "");
  strcpy(buf, "keep");
  // With no room even for a NUL the call writes nothing, as the untouched "keep" shows.
  EXPECT_EQ(GetPrivateProfileString("s", "face", "d", buf, 0, "control.ini"), 0);
  EXPECT_EQ(GetPrivateProfileString("s", "face", "d", buf, -5, "control.ini"), 0);
  EXPECT_STREQ(buf, "keep");
  EXPECT_EQ(GetPrivateProfileString("s", "face", "d", nullptr, 10, "control.ini"), 0);
  // A null key lists the section's keys, each ended by a NUL, then one more.
  EXPECT_EQ(GetPrivateProfileString("S", nullptr, "d", buf, 32, "control.ini"), 10);
  EXPECT_EQ(std::string(buf, 12), std::string("face\0empty\0\0", 12));
}

TEST_F(ProfileTest, UnreadableFilesReadAsDefaults) {
  std::string garbage;
  // A fixed sequence, the same on each run, that covers all byte values from 0 to 250, including
  // NUL, line ends and brackets.
  for (int i = 0; i < 5000; ++i) garbage += char((i * 7919) % 251);
  Put(garbage);
  EXPECT_EQ(Read("s", "k"), "<def>");
  EXPECT_TRUE(Write("s", "k", "v"));  // garbage is still a file we can add to
  EXPECT_EQ(Read("s", "k"), "v");
  // The new section is added behind the old bytes, which must all still be there.
  EXPECT_EQ(Get().substr(0, garbage.size()), garbage);

  Put("[s]\r\nk=v\r\n");
  chmod(Path().c_str(), 0);
  // Root can read a file of mode 000, so the default is expected only for other users.
  if (geteuid() != 0) {
    EXPECT_EQ(Read("s", "k"), "<def>");
  }
  for (const char* file : {"../control.ini", "/etc/passwd", ".", ""}) {
    char buf[16];
    GetPrivateProfileString("s", "k", "d", buf, sizeof buf, file);
    EXPECT_STREQ(buf, "d") << file;
  }
}

TEST_F(ProfileTest, LargeFilesWork) {
  std::string big = "[Filler]\r\n";
  for (int i = 0; big.size() < 10 * 1024 * 1024; ++i)
    big += "Entry" + std::to_string(i) + "=some value of a filler line\r\n";
  big += "[Screen Saver.Fretmoor]\r\nClear=1\r\n";
  Put(big);
  ASSERT_TRUE(Write("Screen Saver.Fretmoor", "Clear", "0"));
  ASSERT_TRUE(Write("Filler", "Entry5", "changed"));
  std::string expect = big;
  // The file ends in "1", CR, LF, so the digit is the third byte from the end.
  expect.replace(expect.size() - 3, 1, "0");  // the digit before CR LF
  size_t at = expect.find("Entry5=");
  expect.replace(at, expect.find("\r\n", at) - at, "Entry5=changed");
  // Compared inside EXPECT_TRUE so that a failure does not print two strings of 10 MB.
  EXPECT_TRUE(Get() == expect);
  EXPECT_EQ(GetPrivateProfileInt("Screen Saver.Fretmoor", "Clear", 1, "control.ini"), 0);
}

// Saver mode's held reads: once the file has read well, a read that fails
// answers from that text, whatever made it fail; a file that reads well takes
// effect. Each row takes the file away in one way after a first read.
const char kLocked[] = "[Screen Saver.Fretmoor]\r\nPWProtected=1\r\n[ScreenSaver]\r\nPassword=ABC\r\n";
// Turns protection off and has no password section, so a reader that accepts it gives a clearly
// different answer from kLocked.
const char kOpen[] = "[Screen Saver.Fretmoor]\r\nPWProtected=0\r\n";

class HeldReadTest : public ProfileTest {
 public:
  // For the rows' own steps.
  using ProfileTest::dir_;
  using ProfileTest::Path;
  using ProfileTest::Put;

 protected:
  // The two keys a lock reads, and the text a failed read falls back on.
  std::string Lock() {
    // The two reads come first, because they are what refreshes the held text fetched below.
    // Without any held text the part after the bar stays empty.
    const std::string answer =
        std::to_string(GetPrivateProfileInt("Screen Saver.Fretmoor", "PWProtected", 0,
                                            "control.ini")) +
        " " + Read("ScreenSaver", "Password", "");
    std::string held;
    layer::HeldProfileText("control.ini", &held);
    return answer + " | " + held;
  }
  // What Lock() gives for kLocked: protection 1, password ABC, and the file's full text as the
  // held copy.
  const std::string locked_ = std::string("1 ABC | ") + kLocked;
};

TEST_F(HeldReadTest, AFileTakenAwayAnswersFromItsLastGoodText) {
  using Reads = layer::ProfileReads;
  // The step is a plain function pointer, so the lambdas capture nothing and reach the files
  // through the fixture pointer they are given.
  struct Case {
    const char* what;
    Reads reads;
    bool needsRoot;
    void (*attack)(HeldReadTest*);
  };
  // Rows with Held make the file unreadable as a file; the pipe also shows that a read must not
  // wait for a writer. Rows with HeldPrivate leave a readable open profile, but one reached
  // through a link, or one that another user owns or could change, so its content must not count.
  const Case cases[] = {
      {"removed", Reads::Held, false, [](HeldReadTest* t) { fs::remove(t->Path()); }},
      {"a directory in its place", Reads::Held, false,
       [](HeldReadTest* t) { fs::remove(t->Path()); fs::create_directory(t->Path()); }},
      {"a pipe in its place", Reads::Held, false,
       [](HeldReadTest* t) { fs::remove(t->Path()); mkfifo(t->Path().c_str(), 0600); }},
      {"a link to an open profile", Reads::HeldPrivate, false,
       [](HeldReadTest* t) {
         t->Put(kOpen, "open.ini");
         fs::remove(t->Path());
         fs::create_symlink(t->Path("open.ini"), t->Path());
       }},
      {"an open profile writable by all", Reads::HeldPrivate, false,
       [](HeldReadTest* t) { t->Put(kOpen); chmod(t->Path().c_str(), 0666); }},
      {"its folder writable by all", Reads::HeldPrivate, false,
       [](HeldReadTest* t) { t->Put(kOpen); chmod(t->dir_.c_str(), 0777); }},
      {"an open profile of another user", Reads::HeldPrivate, true,
       [](HeldReadTest* t) { t->Put(kOpen); (void)!chown(t->Path().c_str(), 1, 1); }},
      {"its folder swapped for a link to another", Reads::HeldPrivate, false,
       [](HeldReadTest* t) {
         fs::rename(t->dir_, t->dir_ + ".moved");
         fs::create_directory(t->dir_ + ".other");
         std::ofstream(t->dir_ + ".other/control.ini") << kOpen;
         fs::create_symlink(t->dir_ + ".other", t->dir_);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needsRoot && geteuid() != 0) continue;
    // Builds the folder anew for each row, since the row before may have replaced it with a link
    // or changed its mode. Owner-only permissions are what HeldPrivate needs to accept the first
    // read.
    fs::remove_all(dir_);
    fs::create_directory(dir_);
    fs::permissions(dir_, fs::perms::owner_all);
    Put(kLocked);
    layer::SetProfileReads(c.reads);
    // This read must succeed before the step runs, as it stores the text that answers afterwards.
    EXPECT_EQ(Lock(), locked_);
    c.attack(this);
    EXPECT_EQ(Lock(), locked_);
    // Plain reads see the file as it is now.
    layer::SetProfileReads(Reads::Plain);
    // Shows that the step really took the locked profile away: without held text the answer is the
    // open file's 0 or the default 0.
    EXPECT_NE(GetPrivateProfileInt("Screen Saver.Fretmoor", "PWProtected", 0, "control.ini"), 1);
    // Forgets the held text, so the next row cannot pass on this row's copy.
    layer::ShutdownKernel();
    fs::remove_all(dir_);
    // These two lie beside the test's directory, where TearDown would not find them.
    fs::remove_all(dir_ + ".moved");
    fs::remove_all(dir_ + ".other");
  }
}

TEST_F(HeldReadTest, AGoodReadTakesEffectAndASeedStandsInUntilOne) {
  layer::SeedProfileText("control.ini", kLocked);
  layer::SetProfileReads(layer::ProfileReads::HeldPrivate);
  EXPECT_EQ(Lock(), locked_);  // no file yet: the seed answers
  Put(kOpen);
  // Sets the mode outright, as the umask could otherwise leave the file writable by its group and
  // HeldPrivate would reject it.
  chmod(Path().c_str(), 0600);
  // The new value takes effect; the password the seed had is kept.
  const std::string open = std::string("0 ABC | ") + kOpen + "[ScreenSaver]\r\nPassword=ABC\r\n";
  // The held text is now the new file with the lost section added at its end, so the merged text,
  // and not just the file's, answers once the file is removed.
  EXPECT_EQ(Lock(), open);
  fs::remove(Path());
  EXPECT_EQ(Lock(), open);
  layer::ShutdownKernel();  // shutdown forgets it all
  // Protection falls back to its default 0, the password is empty, and nothing is held.
  EXPECT_EQ(Lock(), "0  | ");
}

// A file that reads well but lost what it held is no weaker than one taken
// away: each key that is gone reads as it was, and one that is there with a
// new value takes effect. Each row rewrites the locked file once, then
// twice, as an editor saving in steps would.
TEST_F(HeldReadTest, AKeyThatIsGoneReadsAsItWas) {
  struct Case {
    const char* what;
    const char* first;
    const char* then;
    const char* answer;
  };
  // Gone and emptied are different: "PWPro" without an equals sign is no key, so PWProtected keeps
  // its old 1, while "Password=" is a key with a new, empty value and replaces ABC.
  const Case cases[] = {
      {"emptied", "", "", "1 ABC"},
      {"cut short", "[Screen Saver.Fretmoor]\r\nPWPro", "", "1 ABC"},
      {"without the password's section", "[Screen Saver.Fretmoor]\r\nPWProtected=1\r\n", "",
       "1 ABC"},
      {"without the saver's section", "[ScreenSaver]\r\nPassword=ABC\r\n", "", "1 ABC"},
      {"without the password", "[ScreenSaver]\r\nOther=1\r\n", "[Screen Saver.Fretmoor]\r\n",
       "1 ABC"},
      {"protection turned off", kOpen, "", "0 ABC"},
      {"a new password", "[ScreenSaver]\r\nPassword=XYZ\r\n", "", "1 XYZ"},
      {"a password emptied", "[ScreenSaver]\r\nPassword=\r\n", "\r\n", "1 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Put(kLocked);
    chmod(Path().c_str(), 0600);
    layer::SetProfileReads(layer::ProfileReads::HeldPrivate);
    EXPECT_EQ(Lock(), locked_);
    // The second rewrite checks that keys carried over in the first round are still held, and not
    // only compared with the file read just before.
    for (const char* text : {c.first, c.then}) {
      Put(text);
      chmod(Path().c_str(), 0600);
      const std::string got = Lock();
      // Compares only the two values before the bar, since the held text differs from row to row.
      EXPECT_EQ(got.substr(0, got.find(" | ")), c.answer);
    }
    layer::ShutdownKernel();
  }
}

// An unreadable file (mode 000) can only be tried as a user whom the mode
// binds, so the reads run in a child that has dropped root.
TEST_F(HeldReadTest, AnUnreadableFileAnswersFromItsLastGoodText) {
  Put(kLocked);
  // The child will run as this user. It must own the file to change its mode, and be able to enter
  // the folder.
  if (geteuid() == 0) {
    ASSERT_EQ(chown(dir_.c_str(), 65534, 65534), 0);
    ASSERT_EQ(chown(Path().c_str(), 65534, 65534), 0);
  }
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The order matters: groups and group id go first, because after the user id is dropped the
    // process may no longer change them. Exit code 2 marks a failure here, apart from a failed
    // check.
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 ||
                           setresuid(65534, 65534, 65534) != 0))
      _exit(2);
    layer::SetProfileReads(layer::ProfileReads::HeldPrivate);
    // The first read fills the held text in the child's own memory; the parent's copy is not
    // affected.
    const bool first = Lock() == locked_;
    chmod(Path().c_str(), 0);
    const bool held = Lock() == locked_;
    layer::SetProfileReads(layer::ProfileReads::Plain);
    const bool plainFails = Read("ScreenSaver", "Password", "") == "";
    // _exit leaves without returning into the test framework, so the child neither reports results
    // nor runs TearDown on the directory the parent still uses.
    _exit(first && held && plainFails ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // A child killed by a signal has no exit code, so this is checked before the code is read.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The start-up check of a lock's profile, with the fix it names.
TEST_F(HeldReadTest, APrivateProfileIsOneNoOtherUserCanChange) {
  struct Case {
    const char* what;
    void (*make)(HeldReadTest*);
    const char* why;  // empty: private
  };
  // The texts are the part of the message after the directory, which has a random name. A missing
  // file counts as private as long as its folder is.
  const Case cases[] = {
      {"a folder of its own", [](HeldReadTest*) {}, ""},
      {"no file yet", [](HeldReadTest* t) { fs::remove(t->Path()); }, ""},
      {"a file writable by its group", [](HeldReadTest* t) { chmod(t->Path().c_str(), 0660); },
       "/control.ini can be written by its group (mode 0660); fix: chmod go-w "},
      {"a folder writable by all", [](HeldReadTest* t) { chmod(t->dir_.c_str(), 0777); },
       " can be written by all users (mode 0777); fix: chmod go-w "},
      {"a link", [](HeldReadTest* t) {
         fs::rename(t->Path(), t->Path("real.ini"));
         fs::create_symlink(t->Path("real.ini"), t->Path());
       }, "/control.ini is a symbolic link; fix: put the file itself in its place"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir_);
    fs::create_directory(dir_);
    fs::permissions(dir_, fs::perms::owner_all);
    Put(kLocked);
    chmod(Path().c_str(), 0600);
    c.make(this);
    std::string why;
    // An empty text marks the rows that must pass, and for those the search below matches any
    // message.
    EXPECT_EQ(layer::ProfileIsPrivate("control.ini", &why), !*c.why);
    EXPECT_NE(why.find(c.why), std::string::npos) << why;
    if (*c.why) {
      // The message begins with the path at fault, so it starts with the test's directory.
      EXPECT_EQ(why.find(dir_), 0u) << why;
    }
  }
  // A folder above may be writable by all when it is sticky, as /tmp is; the
  // path itself may not.
  EXPECT_TRUE(layer::PathIsPrivate(dir_));
  EXPECT_FALSE(layer::PathIsPrivate("/tmp"));
  // The sticky bit helps only for folders above the path. On the path itself, mode 1777 is still
  // refused.
  chmod(dir_.c_str(), 01777);
  std::string why;
  EXPECT_FALSE(layer::PathIsPrivate(dir_, &why));
  fs::create_directory(dir_ + "/sub");
  // Without the sticky bit, other users could rename or replace "sub" in this folder, so the
  // subfolder is refused although its own mode was not touched.
  chmod(dir_.c_str(), 0777);
  EXPECT_FALSE(layer::PathIsPrivate(dir_ + "/sub", &why));
  // The message names the folder above, which is the one to change, and not the path that was
  // asked about.
  EXPECT_EQ(why, dir_ + " can be written by all users (mode 0777); fix: chmod go-w " + dir_);
}

}  // namespace
