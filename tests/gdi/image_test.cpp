// PNG files and icons.
#include "tests/gdi/gdi_fixture.h"

#include <png.h>
#include <unistd.h>

#include <string>

namespace {

// The tests here reach the layer in two ways: through PNG files on disk, and through icon images
// that are either inspected directly or drawn on a canvas. The process id in each file name keeps
// test processes that share a temp directory from overwriting each other's files.
class ImageTest : public GdiTest {
 protected:
  std::string Temp(const char* name) {
    return std::string(::testing::TempDir()) + "/gdi_" + std::to_string(getpid()) + "_" + name;
  }
};

TEST_F(ImageTest, PngRoundTripKeepsEveryPixel) {
  layer::Surface s;
  s.Allocate(17, 9, 0);
  // Each channel gets its own pattern and stays below 256, so none spills into its neighbour: 16 *
  // 15 = 240, 8 * 28 = 224, and the largest x ^ y is 24, giving 216.
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 17; ++x) s.Row(y)[x] = (x * 15) << 16 | (y * 28) << 8 | ((x ^ y) * 9);
  std::string path = Temp("round.png"), err;
  ASSERT_TRUE(layer::WritePng(s, path, &err)) << err;
  layer::Surface back;
  ASSERT_TRUE(layer::ReadPng(path, &back, &err)) << err;
  ASSERT_EQ(back.width, 17);
  ASSERT_EQ(back.height, 9);
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 17; ++x) ASSERT_EQ(back.Row(y)[x], s.Row(y)[x]) << x << "," << y;
  unlink(path.c_str());
}

TEST_F(ImageTest, ReadPngAcceptsGreyAndAlphaFiles) {
  struct Case {
    png_uint_32 format;
    std::vector<uint8_t> bytes;  // two pixels
    uint32_t first, second;
  };
  // Grey spreads to all three channels, so 0x10 reads as 0x101010. A pixel with alpha 0 loses its
  // colour: the green one must come back black. In the last case 200 is 0xC8 and 100 is 0x64, both
  // opaque.
  const Case cases[] = {
      {PNG_FORMAT_GRAY, {0x10, 0xF0}, 0x101010, 0xF0F0F0},
      {PNG_FORMAT_RGBA, {255, 0, 0, 255, 0, 255, 0, 0}, 0xFF0000, 0x000000},
      {PNG_FORMAT_GA, {200, 255, 100, 255}, 0xC8C8C8, 0x646464},
  };
  for (const Case& c : cases) {
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    img.width = 2;
    img.height = 1;
    img.format = c.format;
    std::string path = Temp("fmt.png");
    // A row stride of 0 lets libpng work it out from the width and format.
    ASSERT_TRUE(png_image_write_to_file(&img, path.c_str(), 0, c.bytes.data(), 0, nullptr));
    layer::Surface s;
    std::string err;
    ASSERT_TRUE(layer::ReadPng(path, &s, &err)) << err;
    EXPECT_EQ(s.Row(0)[0], c.first);
    EXPECT_EQ(s.Row(0)[1], c.second);
    unlink(path.c_str());
  }
}

TEST_F(ImageTest, ReadPngExplainsFailures) {
  layer::Surface s;
  std::string err;
  EXPECT_FALSE(layer::ReadPng("/nonexistent/dir/pic.png", &s, &err));
  EXPECT_NE(err.find("/nonexistent/dir/pic.png"), std::string::npos);
  std::string path = Temp("junk.png");
  FILE* f = fopen(path.c_str(), "wb");
  fputs("this is not a picture", f);
  fclose(f);
  // Text left by the first failure would satisfy the check below.
  err.clear();
  EXPECT_FALSE(layer::ReadPng(path, &s, &err));
  EXPECT_FALSE(err.empty());
  unlink(path.c_str());
  layer::Surface empty;
  EXPECT_FALSE(layer::WritePng(empty, Temp("empty.png"), &err));
}

TEST_F(ImageTest, SystemIconsExistDifferAndAreStable) {
  LPCSTR ids[] = {IDI_APPLICATION, IDI_HAND, IDI_QUESTION, IDI_EXCLAMATION, IDI_ASTERISK};
  std::vector<const layer::IconImage*> imgs;
  for (LPCSTR id : ids) {
    HICON h = LoadIcon(0, id);
    ASSERT_NE(h, 0);
    EXPECT_EQ(LoadIcon(0, id), h);
    const layer::IconImage* img = layer::GetIconImage(h);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->width, 32);
    EXPECT_EQ(img->height, 32);
    ASSERT_EQ(img->argb.size(), 32u * 32u);
    // Alpha is all or nothing, as with a one-bit mask.
    for (uint32_t p : img->argb) ASSERT_TRUE((p >> 24) == 0 || (p >> 24) == 0xFF);
    imgs.push_back(img);
  }
  for (size_t i = 0; i < imgs.size(); ++i)
    for (size_t j = i + 1; j < imgs.size(); ++j) EXPECT_NE(imgs[i]->argb, imgs[j]->argb);
  EXPECT_EQ(LoadIcon(0, MAKEINTRESOURCE(123)), 0);
  EXPECT_EQ(LoadIcon(0, "NOSUCH"), 0);

  auto has = [](const layer::IconImage* img, uint32_t rgb) {
    for (uint32_t p : img->argb)
      if (p == (0xFF000000u | rgb)) return true;
    return false;
  };
  // The indices follow ids: 1 is IDI_HAND, 3 is IDI_EXCLAMATION and 4 is IDI_ASTERISK.
  EXPECT_TRUE(has(imgs[1], 0xFF0000) && has(imgs[1], 0xFFFFFF));  // stop: red, white cross
  EXPECT_TRUE(has(imgs[3], 0xFFFF00) && has(imgs[3], 0x000000));  // exclamation
  EXPECT_TRUE(has(imgs[4], 0x0000FF) && has(imgs[4], 0xFFFFFF));  // information
  EXPECT_EQ(imgs[1]->argb[16 * 32 + 16], 0xFFFFFFFFu);  // the cross meets in the middle
}

TEST_F(ImageTest, DrawIconKeepsTheBackgroundUnderTheMask) {
  HDC dc = MakeCanvas(40, 40, RGB(0, 128, 128));
  ASSERT_TRUE(DrawIcon(dc, 4, 4, LoadIcon(0, IDI_HAND)));
  EXPECT_EQ(GetPixel(dc, 4, 4), RGB(0, 128, 128));      // transparent corner
  EXPECT_EQ(GetPixel(dc, 4 + 16, 4 + 16), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(dc, 4 + 16, 4 + 3), RGB(255, 0, 0));
  EXPECT_FALSE(DrawIcon(dc, 0, 0, 0));
  EXPECT_FALSE(DrawIcon(0, 0, 0, LoadIcon(0, IDI_HAND)));

  layer::IconImage img;
  img.width = 2;
  img.height = 1;
  img.argb = {0xFF123456u, 0x00FFFFFFu};
  HICON mine = layer::NewIcon(img);
  ASSERT_NE(mine, 0);
  // Column 0 falls off the canvas and column 1 lands on x = 0. That column is transparent, so the
  // background must survive.
  DrawIcon(dc, -1, 0, mine);  // clipped at the left edge
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0, 128, 128));
  DrawIcon(dc, 0, 0, mine);
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0x12, 0x34, 0x56));
  // The second pixel is white with alpha 0, so alpha alone decides what gets painted.
  EXPECT_EQ(GetPixel(dc, 1, 0), RGB(0, 128, 128));
  // With no pixels left, the array no longer matches the 2 x 1 size, and NewIcon must refuse it.
  img.argb.clear();
  EXPECT_EQ(layer::NewIcon(img), 0);
}

}  // namespace
