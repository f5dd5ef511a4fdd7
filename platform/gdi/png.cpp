// Surfaces to and from PNG files, through libpng's simplified interface.
#include <png.h>

#include <cstring>
#include <vector>

#include "platform/internal/gdi.h"

namespace layer {

// Copies the visible width of each row into a tightly packed RGB buffer, which drops any stride
// padding and the top byte of each pixel, then hands the buffer to libpng. A null error is
// accepted and just loses the message.
bool WritePng(const Surface& s, const std::string& path, std::string* error) {
  if (s.width <= 0 || s.height <= 0 || !s.pixels) {
    if (error) *error = "cannot write PNG '" + path + "': the picture is empty";
    return false;
  }
  std::vector<uint8_t> rgb(static_cast<size_t>(s.width) * s.height * 3);
  uint8_t* o = rgb.data();
  for (int y = 0; y < s.height; ++y) {
    const uint32_t* row = s.Row(y);
    for (int x = 0; x < s.width; ++x) {
      *o++ = static_cast<uint8_t>(row[x] >> 16);
      *o++ = static_cast<uint8_t>(row[x] >> 8);
      *o++ = static_cast<uint8_t>(row[x]);
    }
  }
  png_image img;
  // libpng's simplified interface needs the structure zeroed and its version set before the first
  // call.
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  img.width = static_cast<png_uint_32>(s.width);
  img.height = static_cast<png_uint_32>(s.height);
  img.format = PNG_FORMAT_RGB;
  // The row stride of 0 tells libpng that the rows are packed without gaps, as the loop above laid
  // them.
  if (!png_image_write_to_file(&img, path.c_str(), 0, rgb.data(), 0, nullptr)) {
    if (error) *error = "cannot write PNG '" + path + "': " + img.message;
    png_image_free(&img);
    return false;
  }
  return true;
}

bool ReadPng(const std::string& path, Surface* s, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = "cannot read PNG '" + path + "': " + why;
    return false;
  };
  if (!s) return fail("no surface to read into");
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&img, path.c_str())) {
    std::string why = img.message;
    png_image_free(&img);
    return fail(why);
  }
  // The side limit keeps both casts to int16_t below in range, and the product is taken in 64
  // bits. 8192 x 8192 is exactly 64 << 20 pixels and passes; 32767 x 2049 does not.
  if (img.width == 0 || img.height == 0 || img.width > 32767 || img.height > 32767 ||
      static_cast<uint64_t>(img.width) * img.height > (64u << 20)) {
    png_image_free(&img);
    return fail("the picture is " + std::to_string(img.width) + " x " +
                std::to_string(img.height) + ", larger than a surface can hold");
  }
  // RGBA out, whatever the file holds (grey, palette, with or without alpha);
  // transparent parts are put on black.
  img.format = PNG_FORMAT_RGBA;
  // The size macro depends on the format, so the format has to be set first; RGBA takes four bytes
  // per pixel.
  std::vector<uint8_t> buf(PNG_IMAGE_SIZE(img));
  if (!png_image_finish_read(&img, nullptr, buf.data(), 0, nullptr)) {
    std::string why = img.message;
    png_image_free(&img);
    return fail(why);
  }
  // The surface is touched only after decoding has succeeded, so a failed read leaves its old
  // picture in place.
  s->Allocate(static_cast<int16_t>(img.width), static_cast<int16_t>(img.height), 0);
  const uint8_t* p = buf.data();
  for (int y = 0; y < s->height; ++y) {
    uint32_t* row = s->Row(y);
    for (int x = 0; x < s->width; ++x, p += 4) {
      uint32_t a = p[3];
      // Scaling by alpha truncates: 200 at alpha 128 gives 25600 / 255 = 100.
      uint32_t r = p[0] * a / 255, g = p[1] * a / 255, b = p[2] * a / 255;
      row[x] = (r << 16) | (g << 8) | b;
    }
  }
  return true;
}

}  // namespace layer
