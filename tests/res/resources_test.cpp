// The saver's compiled resources, read back through the kernel as the saver
// reads them.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/internal/init.h"
#include "platform/internal/resources.h"
#include "platform/layer.h"
#include "platform/win.h"
#include "res/dlg_parse.h"
#include "resources/module_res.h"

namespace {

// Gives each test a newly started kernel with the saver's resources registered as a module. Tests
// then read a resource either through the API calls the saver uses or through Bytes, and compare
// it with tables here or with the source file it was built from.
class ResourcesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Shutting down first means that the kernel starts afresh whatever an earlier test in the same
    // process left running.
    layer::ShutdownKernel();
    layer::InitKernel();
    inst_ = layer::RegisterModule("FRETMOOR", kFretmoorRes, kFretmoorResSize);
    ASSERT_NE(inst_, 0);
  }
  void TearDown() override { layer::ShutdownKernel(); }

  // Copies a resource out at its true length, without the padding that SizeofResource counts. A
  // missing resource gives an empty vector, so callers check the size before they index.
  std::vector<uint8_t> Bytes(WORD id, LPCSTR type) {
    size_t size = 0;
    const uint8_t* p = layer::FindResourceBytes(inst_, MAKEINTRESOURCE(id), type, &size);
    return p ? std::vector<uint8_t>(p, p + size) : std::vector<uint8_t>{};
  }

  HINSTANCE inst_ = 0;
};

std::string ReadSourceFile(const char* rel) {
  // Binary mode keeps the CR LF pairs as they are in the file. A file that cannot be opened yields
  // an empty string, which callers catch by checking the size.
  std::ifstream f(std::string(FRETMOOR_SOURCE_DIR) + "/" + rel, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

TEST_F(ResourcesTest, StringTableTextsAreExact) {
  const std::map<UINT, std::string> expected = {
      {1000, "PWProtected"},
      {1001, "control.ini"},
      {1002, "ScreenSaver"},
      {1003, "Password"},
      {1004, "The values for New Password and Retype New Password do not match.\n\nTry again."},
      {1005, "Change Password"},
      {1006, "The value for Old Password is not correct.\n\nCheck your screen-saver password, and then try again."},
      {1007, "Screen Saver.Fretmoor"},
      {1008, "Not enough memory to start Help.\n\nQuit one or more applications to increase available memory, and then try again."},
      {1009, "control.hlp"},
  };
  for (const auto& [id, text] : expected) {
    char buf[256];
    // The result is the number of characters without the terminating null, so it must equal
    // text.size(). The buffer has room for the longest text here, and a cut string would fail both
    // checks.
    int16_t n = LoadString(inst_, id, buf, sizeof buf);
    EXPECT_EQ(std::string(buf), text) << id;
    EXPECT_EQ(n, static_cast<int16_t>(text.size())) << id;
  }
  char buf[8];
  // 1010 is the first id after the table's last one; a missing string is reported as length 0.
  EXPECT_EQ(LoadString(inst_, 1010, buf, sizeof buf), 0);
}

TEST_F(ResourcesTest, PhraseTextIsTheFileInWholeUnits) {
  HRSRC res = FindResource(inst_, MAKEINTRESOURCE(300), "TEXT");
  ASSERT_NE(res, 0);
  // The API reports the padded size: 3286 bytes of text rounded up to the next multiple of 16 is
  // 3296. Bytes gives the unpadded 3286.
  EXPECT_EQ(SizeofResource(inst_, res), 3296u);
  EXPECT_EQ(Bytes(300, "TEXT").size(), 3286u);

  HGLOBAL mem = LoadResource(inst_, res);
  ASSERT_NE(mem, 0);
  const char* p = static_cast<const char*>(LockResource(mem));
  ASSERT_NE(p, nullptr);
  std::string file = ReadSourceFile("resources/phrases.txt");
  // The length is settled before memcmp, which reads file.size() bytes from the locked resource as
  // well.
  ASSERT_EQ(file.size(), 3286u);
  EXPECT_EQ(std::memcmp(p, file.data(), file.size()), 0);
  // The 10 bytes of padding must be zero, so that code which treats the locked text as a C string
  // finds an end to it.
  for (size_t i = 3286; i < 3296; ++i) EXPECT_EQ(p[i], '\0') << i;
  GlobalUnlock(mem);
  FreeResource(mem);
}

// Splits the phrase file at CR LF and checks each line on its own, then the repeats across the
// whole file.
TEST_F(ResourcesTest, PhraseLinesFollowTheRules) {
  std::string text = ReadSourceFile("resources/phrases.txt");
  ASSERT_EQ(text.size(), 3286u);
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    // Every line, the last included, needs its CR LF. Stopping here also keeps npos out of the
    // arithmetic below, where end + 2 would wrap round to 1 and start the scan again.
    ASSERT_NE(end, std::string::npos) << "last line lacks CR LF";
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  ASSERT_EQ(lines.size(), 101u);
  std::map<std::string, int> counts;
  for (const std::string& l : lines) {
    ++counts[l];
    EXPECT_GE(l.size(), 8u) << l;
    EXPECT_LE(l.size(), 75u) << l;
    EXPECT_NE(l.front(), ' ') << l;
    EXPECT_NE(l.back(), ' ') << l;
    // Printable ASCII only. This also catches a lone CR, a lone LF or a tab inside a line, and
    // bytes from 0x80 up whether char is signed or not.
    for (char c : l) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << l;
  }
  // 101 lines with 98 different texts leave 3 surplus lines: one text that occurs twice adds 1,
  // and one that occurs three times adds 2.
  EXPECT_EQ(counts.size(), 98u);
  // Holds how often each repeated text occurs, not the texts, so the check fails if a further
  // phrase is doubled by mistake.
  std::multiset<int> repeats;
  for (const auto& [l, n] : counts)
    if (n > 1) repeats.insert(n);
  EXPECT_EQ(repeats, (std::multiset<int>{2, 3}));
  // operator[] adds a missing key with count 0, so these lookups come after the check of
  // counts.size().
  EXPECT_EQ(counts["Go away."], 3);
  EXPECT_EQ(counts["Leave me alone."], 1);
}

// One control as it must appear in the template. The style is the complete value, WS_CHILD and
// WS_VISIBLE included, because it is compared bit for bit.
struct ControlCase {
  // 0xFFFF is -1 as a 16-bit word, used here for the texts and the group box that need no id of
  // their own.
  uint16_t id;
  uint16_t cls;
  uint32_t style;
  int16_t x, y, cx, cy;
  const char* text;
};

// One dialog template with its controls in template order. That order is also the tab order, and
// it lets the mnemonic of a label such as "&Old Password:" move the focus to the edit that follows
// it.
struct DialogCase {
  WORD id;
  uint32_t style;
  // In dialog units, which scale with the dialog's font, and not in pixels.
  int16_t x, y, cx, cy;
  const char* caption;
  const char* face;
  std::vector<ControlCase> controls;
};

// Ordinals that a dialog template stores after 0xFFFF in place of a class name; ParseDialog
// returns them in cls.
constexpr uint16_t kButton = 0x80, kEdit = 0x81, kStatic = 0x82;
constexpr uint32_t kChild = WS_CHILD | WS_VISIBLE;
// DS_SETFONT matters to the reader as well: without that bit ParseDialog takes no point size or
// face from the template, and the bytes after the caption are read as controls.
constexpr uint32_t kPopup = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
constexpr uint32_t kLabel = kChild | SS_LEFT | WS_GROUP;
constexpr uint32_t kPassword = kChild | ES_PASSWORD | WS_BORDER | WS_TABSTOP;
constexpr uint32_t kDefault = kChild | BS_DEFPUSHBUTTON | WS_TABSTOP;
constexpr uint32_t kPush = kChild | BS_PUSHBUTTON | WS_TABSTOP;
constexpr uint32_t kIcon = kChild | SS_ICON;

// The table is built on the first call and kept, so the reference stays valid for the rest of the
// process.
const std::vector<DialogCase>& DialogCases() {
  static const std::vector<DialogCase> cases = {
      {2000, kPopup, 8, 16, 174, 79, "Change Password", "MS Sans Serif",
       {{100, kStatic, kLabel, 4, 3, 80, 14, "&Old Password:"},
        {104, kEdit, kPassword, 84, 3, 80, 14, ""},
        {101, kStatic, kLabel, 4, 21, 80, 14, "&New Password:"},
        {105, kEdit, kPassword, 84, 21, 80, 14, ""},
        {102, kStatic, kLabel, 4, 39, 80, 14, "&Retype New Password:"},
        {106, kEdit, kPassword, 84, 39, 80, 14, ""},
        {1, kButton, kDefault, 4, 59, 40, 14, "OK"},
        {109, kButton, kPush, 64, 59, 40, 14, "&Help"},
        {2, kButton, kPush, 124, 59, 40, 14, "Cancel"}}},
      {2001, kPopup, 250, 175, 170, 96, "<name of screensaver>", "MS Sans Serif",
       {{0xFFFF, kStatic, kLabel, 31, 3, 140, 40,
         "The screen saver you are using is password protected.  You must type "
         "in the screen saver password to turn off the screen saver."},
        {103, kStatic, kLabel, 31, 45, 40, 14, "Password:"},
        {107, kEdit, kPassword, 71, 45, 80, 14, ""},
        {1, kButton, kDefault, 31, 66, 40, 14, "OK"},
        {2, kButton, kPush, 111, 66, 40, 14, "Cancel"},
        {108, kStatic, kIcon, 3, 3, 32, 32, ""}}},
      {2002, kPopup, 8, 16, 174, 79, "<name of screen saver>", "MS Sans Serif",
       {{108, kStatic, kIcon, 3, 3, 0, 0, ""},
        {0xFFFF, kStatic, kLabel, 40, 3, 130, 40,
         "Incorrect password;\n\nCheck your screen saver password and try again."},
        {1, kButton, kDefault, 70, 50, 40, 14, "OK"}}},
      {2003, kPopup | WS_VISIBLE, 118, 93, 189, 102, "Fretmoor", "Helv",
       {{103, kButton, kChild | BS_CHECKBOX | WS_TABSTOP, 9, 9, 77, 12, "&Clear Screen First"},
        {200, kButton, kPush, 113, 9, 67, 16, "Set &Font ..."},
        {0xFFFF, kButton, kChild | BS_GROUPBOX, 5, 36, 179, 30, "Password Options"},
        {100, kButton, kChild | BS_AUTOCHECKBOX | WS_TABSTOP, 9, 49, 101, 10, "&Password Protected"},
        {101, kButton, kPush, 113, 45, 66, 16, "&Set Password..."},
        {1, kButton, kChild | BS_DEFPUSHBUTTON | WS_GROUP, 21, 80, 38, 16, "OK"},
        {2, kButton, kPush, 75, 80, 38, 16, "Cancel"},
        {104, kButton, kPush, 129, 80, 38, 16, "&About..."}}},
  };
  return cases;
}

TEST_F(ResourcesTest, DialogTemplatesAreExact) {
  for (const DialogCase& want : DialogCases()) {
    SCOPED_TRACE(want.id);
    // An absent dialog gives an empty vector, which the next check reports by the dialog's id
    // before anything is parsed.
    std::vector<uint8_t> bytes = Bytes(want.id, MAKEINTRESOURCE(RT_DIALOG_ID));
    ASSERT_FALSE(bytes.empty());
    restest::ParsedDialog got = restest::ParseDialog(bytes.data(), bytes.size());
    ASSERT_TRUE(got.ok);
    EXPECT_EQ(got.style, want.style);
    EXPECT_EQ(got.exStyle, 0u);
    EXPECT_EQ(got.x, want.x);
    EXPECT_EQ(got.y, want.y);
    EXPECT_EQ(got.cx, want.cx);
    EXPECT_EQ(got.cy, want.cy);
    EXPECT_TRUE(got.menuNone);
    EXPECT_TRUE(got.classStandard);
    EXPECT_EQ(got.caption, want.caption);
    EXPECT_EQ(got.pointSize, 8);
    EXPECT_EQ(got.face, want.face);
    // A differing count ends the test here, since the loop below would otherwise index past the
    // end of got.controls.
    ASSERT_EQ(got.controls.size(), want.controls.size());
    for (size_t i = 0; i < want.controls.size(); ++i) {
      const ControlCase& w = want.controls[i];
      const restest::ParsedControl& g = got.controls[i];
      // Nested in the trace of the dialog, so a failure names both the dialog and the control.
      SCOPED_TRACE(w.id);
      EXPECT_EQ(g.id, w.id);
      EXPECT_EQ(g.cls, w.cls);
      EXPECT_EQ(g.style, w.style);
      EXPECT_EQ(g.exStyle, 0u);
      EXPECT_EQ(g.x, w.x);
      EXPECT_EQ(g.y, w.y);
      EXPECT_EQ(g.cx, w.cx);
      EXPECT_EQ(g.cy, w.cy);
      EXPECT_EQ(g.text, w.text);
    }
  }
}

// Follows the link the system uses: the group resource describes the icon and names the id under
// which its image is stored.
TEST_F(ResourcesTest, IconGroupHoldsOne32x32SixteenColourIcon) {
  std::vector<uint8_t> group = Bytes(100, MAKEINTRESOURCE(RT_GROUP_ICON_ID));
  // A 6-byte header and one 14-byte entry. The exact size also guards the fixed offsets below, as
  // vector indexing does not check them.
  ASSERT_EQ(group.size(), 6u + 14u);
  // Reads a little-endian word byte by byte, so the offset needs no alignment.
  auto word = [&](const std::vector<uint8_t>& v, size_t at) {
    return static_cast<uint16_t>(v[at] | (v[at + 1] << 8));
  };
  EXPECT_EQ(word(group, 0), 0);  // reserved
  EXPECT_EQ(word(group, 2), 1);  // icons
  EXPECT_EQ(word(group, 4), 1);  // one entry
  EXPECT_EQ(group[6], 32);       // width
  EXPECT_EQ(group[7], 32);       // height
  EXPECT_EQ(group[8], 16);       // colours
  EXPECT_EQ(word(group, 12), 4); // bits per pixel
  // The last word of the entry, at 6 + 12, is the id of the icon's own resource.
  uint16_t iconId = word(group, 18);

  // For 32 by 32 pixels the parts are a 40-byte header, 16 palette entries of 4 bytes (64), colour
  // rows of 16 bytes (512) and mask rows of 4 bytes (128), 744 bytes in all.
  std::vector<uint8_t> icon = Bytes(iconId, MAKEINTRESOURCE(RT_ICON_ID));
  // Header, 16-colour palette, 4-bit colour rows, 1-bit mask rows.
  ASSERT_EQ(icon.size(), 40u + 64u + 512u + 128u);
  // Header size, width and height are 32-bit fields; the low word is enough for values this small.
  EXPECT_EQ(word(icon, 0), 40);
  EXPECT_EQ(word(icon, 4), 32);  // width
  EXPECT_EQ(word(icon, 8), 64);  // height of colour and mask together
  EXPECT_EQ(word(icon, 14), 4);  // bits per pixel
}

}  // namespace
