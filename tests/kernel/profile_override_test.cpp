// Values given for one run stand in for the file's on every read and never
// reach the file.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "kernel/kernel_fixture.h"
#include "platform/layer.h"
#include "platform/win.h"

namespace {

namespace fs = std::filesystem;

class ProfileOverrideTest : public KernelTest {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    char tmpl[] = "/tmp/fm-override-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    saved_ = layer::ProfileDirectory();
    layer::SetProfileDirectory(dir_);
  }
  void TearDown() override {
    layer::ClearProfileOverrides();
    layer::SetProfileDirectory(saved_);
    fs::remove_all(dir_);
    KernelTest::TearDown();
  }
  void Put(const std::string& text, const char* file = "control.ini") {
    std::ofstream(dir_ + "/" + file, std::ios::binary) << text;
  }
  std::string File(const char* file = "control.ini") {
    std::ifstream f(dir_ + "/" + file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  std::string Read(const char* sec, const char* key, const char* file = "control.ini") {
    char buf[64];
    GetPrivateProfileString(sec, key, "<def>", buf, sizeof buf, file);
    return buf;
  }

  std::string dir_, saved_;
};

TEST_F(ProfileOverrideTest, ReadsSeeTheOverrideAndTheFileStaysAsItWas) {
  const std::string text =
      "[Screen Saver.Fretmoor]\r\nRed=10\r\nGreen=20\r\n[Other]\r\nRed=30\r\n";
  Put(text);
  Put(text, "other.ini");
  layer::SetProfileOverride("control.ini", "Screen Saver.Fretmoor", "Red", "200");
  layer::SetProfileOverride("control.ini", "Screen Saver.Fretmoor", "Height", "-40");
  layer::SetProfileOverride("control.ini", "Screen Saver.Fretmoor", "Red", "201");

  // Names match without regard to case, as the file's do; the last value
  // given for a key wins.
  EXPECT_EQ(GetPrivateProfileInt("screen saver.fretmoor", "RED", 255, "CONTROL.INI"), 201u);
  EXPECT_EQ(Read("Screen Saver.Fretmoor", "Red"), "201");
  EXPECT_EQ(static_cast<int16_t>(GetPrivateProfileInt("Screen Saver.Fretmoor", "Height", 0,
                                                      "control.ini")),
            -40);
  // Other keys, sections and files read the file.
  EXPECT_EQ(Read("Screen Saver.Fretmoor", "Green"), "20");
  EXPECT_EQ(Read("Other", "Red"), "30");
  EXPECT_EQ(Read("Screen Saver.Fretmoor", "Red", "other.ini"), "10");

  // A write goes to the file; the run still reads its own value.
  EXPECT_TRUE(WritePrivateProfileString("Screen Saver.Fretmoor", "Green", "21", "control.ini"));
  EXPECT_EQ(File(),
            "[Screen Saver.Fretmoor]\r\nRed=10\r\nGreen=21\r\n[Other]\r\nRed=30\r\n");
  EXPECT_EQ(Read("Screen Saver.Fretmoor", "Red"), "201");

  layer::ClearProfileOverrides();
  EXPECT_EQ(Read("Screen Saver.Fretmoor", "Red"), "10");
  EXPECT_EQ(Read("Screen Saver.Fretmoor", "Height"), "<def>");
}

}  // namespace
