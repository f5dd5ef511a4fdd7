// The About box's in-memory template reads back as the standard layout.
#include <gtest/gtest.h>

#include "about/about_template.h"
#include "res/dlg_parse.h"

namespace {

// BuildTemplate turns the About table into bytes, and ParseDialog reads them back to be compared
// with that table, so the builder and the reader must agree on the layout.
TEST(AboutTemplate, ReadsBackAsItsTable) {
  constexpr size_t n = sizeof pwkabout::kAboutControls / sizeof pwkabout::kAboutControls[0];
  std::vector<uint8_t> bytes =
      pwkabout::BuildTemplate(pwkabout::kAboutDialog, pwkabout::kAboutControls, n);
  restest::ParsedDialog d = restest::ParseDialog(bytes.data(), bytes.size());
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.style, pwkabout::kAboutDialog.style);
  EXPECT_EQ(d.cx, pwkabout::kAboutDialog.cx);
  EXPECT_EQ(d.cy, pwkabout::kAboutDialog.cy);
  EXPECT_EQ(d.caption, "About");
  EXPECT_EQ(d.pointSize, 8);
  EXPECT_EQ(d.face, "MS Sans Serif");
  // The counts must match before the loop, which indexes both lists by the same i; the order of
  // the table is therefore checked too.
  ASSERT_EQ(d.controls.size(), n);
  for (size_t i = 0; i < n; ++i) {
    const pwkabout::ControlRecord& want = pwkabout::kAboutControls[i];
    const restest::ParsedControl& got = d.controls[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(got.id, want.id);
    EXPECT_EQ(got.cls, want.cls);
    // The table holds just the styles special to a control. The template must carry WS_CHILD and
    // WS_VISIBLE on top of them.
    EXPECT_EQ(got.style, WS_CHILD | WS_VISIBLE | want.style);
    EXPECT_EQ(got.x, want.x);
    EXPECT_EQ(got.cy, want.cy);
    EXPECT_EQ(got.text, want.text);
  }
  // What the box must say, and the one way out of it.
  EXPECT_EQ(d.controls[2].text, "Version 1.0");
  EXPECT_EQ(d.controls.back().id, IDOK);
  // The mask keeps the button type alone, so other style bits such as a tab stop do not disturb
  // the comparison.
  EXPECT_EQ(d.controls.back().style & BS_TYPEMASK, BS_DEFPUSHBUTTON);
}

}  // namespace
