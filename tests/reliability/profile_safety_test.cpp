// control.ini survives its writer: a writer killed at any moment leaves the
// old file or the new one, and a write that cannot complete (read-only file,
// a directory in its place, a full disk) fails and leaves the old file.
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <random>

#include "saver/saver_fixture.h"
#include "lib/need.h"

// fontconfig keeps a few bytes of its set-up until the process ends.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig\n";
}

namespace {

namespace fs = std::filesystem;

const std::string kHead =
    "; settings\r\n[Desktop]\r\nWallpaper=leaves.bmp\r\n\r\n"
    "[Screen Saver.Fretmoor]\r\nClear=0\r\nRed=";
const std::string kTail =
    "\r\n; keep\r\nFaceName=Arial\r\n[ScreenSaver]\r\nPassword=ABC\r\n";

class ProfileSafetyTest : public SaverFixture {
 protected:
  // Stray temp files of the writer beside control.ini.
  std::vector<fs::path> TempFiles() const {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(layer::ProfileDirectory()))
      if (e.path().filename().string().rfind(".control.ini.", 0) == 0)
        out.push_back(e.path());
    return out;
  }
  static BOOL Write(const char* value) {
    return WritePrivateProfileString("Screen Saver.Fretmoor", "Red", value,
                                     "control.ini");
  }
};

TEST_F(ProfileSafetyTest, WriterKilledAtRandomMomentsLeavesOldOrNew) {
  const std::string a = kHead + "1" + kTail, b = kHead + "222" + kTail;
  WriteProfile(a);
  std::mt19937 rng(20240531);
  int stale = 0, sawA = 0, sawB = 0;
  for (int round = 0; round < 100; ++round) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      for (unsigned i = 0;; ++i) Write(i % 2 ? "1" : "222");
    }
    usleep(200 + rng() % 3000);
    kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    const std::string now = ReadProfile();
    ASSERT_TRUE(now == a || now == b) << "round " << round << ":\n" << now;
    (now == a ? sawA : sawB)++;
    char buf[8];
    GetPrivateProfileString("Screen Saver.Fretmoor", "Red", "", buf, sizeof buf,
                            "control.ini");
    EXPECT_TRUE(std::string(buf) == "1" || std::string(buf) == "222");
    const auto temps = TempFiles();
    EXPECT_LE(temps.size(), 1u) << "round " << round;
    stale += static_cast<int>(temps.size());
    for (const auto& t : temps) fs::remove(t);
  }
  RecordProperty("stale_temp_files", stale);
  RecordProperty("old_new", std::to_string(sawA) + "/" + std::to_string(sawB));
}

TEST_F(ProfileSafetyTest, ReadOnlyFileIsLeftAlone) {
  const std::string a = kHead + "1" + kTail;
  WriteProfile(a);
  chmod(ProfilePath().c_str(), 0444);
  EXPECT_FALSE(Write("9"));
  EXPECT_EQ(ReadProfile(), a);
  EXPECT_TRUE(TempFiles().empty());
}

TEST_F(ProfileSafetyTest, DirectoryInItsPlaceIsLeftAlone) {
  fs::create_directory(ProfilePath());
  EXPECT_FALSE(Write("9"));
  EXPECT_TRUE(fs::is_directory(ProfilePath()));
  EXPECT_TRUE(TempFiles().empty());
}

// A write that runs out of room fails, keeps the old file and its temp file
// is gone. The limit on file size stands in for a full disk in a child.
TEST_F(ProfileSafetyTest, NoRoomForTheNewFileLeavesTheOldOne) {
  const std::string a = kHead + "1" + kTail;
  WriteProfile(a);
  const std::string big(4096, 'x');
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);
    rlimit lim{1024, 1024};
    setrlimit(RLIMIT_FSIZE, &lim);
    _exit(Write(big.c_str()) ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the write claimed success";
  EXPECT_EQ(ReadProfile(), a);
  EXPECT_TRUE(TempFiles().empty());
}

TEST_F(ProfileSafetyTest, FullTmpfsLeavesTheOldFile) {
  const std::string mnt = dir_ + "/small";
  fs::create_directory(mnt);
  FM_NEED_PRIVILEGE(mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=64k") == 0,
                    "cannot mount a small tmpfs here");
  struct Unmount {
    std::string p;
    ~Unmount() { umount2(p.c_str(), MNT_DETACH); }
  } unmount{mnt};
  layer::SetProfileDirectory(mnt);
  auto read = [&] {
    std::ifstream in(mnt + "/control.ini", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  ASSERT_TRUE(Write("1"));
  const std::string before = read();
  {
    // Fill what is left of the disk.
    std::ofstream fill(mnt + "/fill", std::ios::binary);
    const std::string block(4096, 'f');
    for (int i = 0; i < 64 && fill; ++i) fill << block;
  }
  EXPECT_FALSE(Write(std::string(8192, 'y').c_str()));
  EXPECT_EQ(read(), before);
  EXPECT_TRUE(TempFiles().empty());
  layer::SetProfileDirectory(dir_);
}

}  // namespace
