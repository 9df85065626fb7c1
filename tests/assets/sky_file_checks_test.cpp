// The sky files' header checks: what a panorama or cloud map file says about
// itself before any pixel is decoded.
#include "assets/sky_file_checks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sky_file_fixtures.h"

namespace game {
namespace {

// This text and the next end in ")" rather than "(", so expect_reason compares them whole and any
// change of wording in the checks shows up here.
constexpr const char* kNotHdr = "not a Radiance .hdr file (the panorama is an RGBE .hdr: \"#?RADIANCE\" / \"#?RGBE\")";
constexpr const char* kNotPng = "not a PNG file (a cloud map is a PNG: grey on black, or white with alpha)";

// Everything one header read gives back, so a table row can be compared field by field.
struct HeaderRead {
  bool ok;
  int32_t w, h;
  std::string reason;
};

HeaderRead hdr(const std::string& data) {
  HeaderRead r{};
  // The size starts at -1, which no case expects. The refused rows want 0 x 0, so they pass only
  // if the reader itself writes the zeros.
  r.w = r.h = -1;
  r.ok = read_hdr_header(reinterpret_cast<const uint8_t*>(data.data()), data.size(), r.w, r.h, r.reason);
  return r;
}

HeaderRead cloud(const std::string& data) {
  HeaderRead r{};
  r.w = r.h = -1;
  r.ok = read_cloud_map_header(reinterpret_cast<const uint8_t*>(data.data()), data.size(), r.w, r.h, r.reason);
  return r;
}

// A reason ending in "(" is a prefix: the decoder's own reason and ")" follow.
void expect_reason(const std::string& got, const std::string& want) {
  // An empty `want` stands for success and must match exactly. It is tested first because back()
  // on an empty string is undefined.
  if (want.empty() || want.back() != '(') {
    EXPECT_EQ(got, want);
    return;
  }
  // rfind with position 0 can match only at the start, which makes it a prefix test.
  EXPECT_EQ(got.rfind(want, 0), 0u) << got;
  // The prefix plus ")" alone would be one character longer than `want`, so anything above that
  // means at least one character stands between the brackets.
  EXPECT_GT(got.size(), want.size() + 1) << "the decoder's reason is carried: " << got;
  EXPECT_EQ(got.back(), ')') << got;
}

TEST(SkyFileChecks, HdrHeader) {
  struct Case {
    std::string data;
    bool ok;
    int32_t w, h;
    std::string reason;
  };
  // The last two rows carry a good magic line and fail later, on the axis order and on the pixel
  // format. They therefore get the decoder's reason instead of kNotHdr.
  const Case cases[] = {
      {testkit::hdr_header_only(4096, 2048), true, 4096, 2048, ""},
      {testkit::hdr_header_only(8, 4, "#?RGBE"), true, 8, 4, ""},
      // Only the header is read: the size is checked elsewhere.
      {testkit::hdr_header_only(1000, 600), true, 1000, 600, ""},
      {"", false, 0, 0, "the file is empty"},
      {testkit::png_header_only(4, 2), false, 0, 0, kNotHdr},
      {"#?RADIANCE", false, 0, 0, kNotHdr},  // the magic line needs its line feed
      {"#?radiance\n", false, 0, 0, kNotHdr},
      {"#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n+X 8 -Y 4\n", false, 0, 0, "the .hdr header could not be read ("},
      {"#?RADIANCE\nFORMAT=32-bit_rle_xyze\n\n-Y 4 +X 8\n", false, 0, 0, "the .hdr header could not be read ("},
  };
  for (const Case& c : cases) {
    const HeaderRead r = hdr(c.data);
    EXPECT_EQ(r.ok, c.ok) << c.data;
    EXPECT_EQ(r.w, c.w) << c.data;
    EXPECT_EQ(r.h, c.h) << c.data;
    expect_reason(r.reason, c.reason);
  }
}

// A missing buffer, and one too large to hand to the decoder, read as empty;
// neither is touched.
TEST(SkyFileChecks, InputsTheDecoderCannotTakeAreEmpty) {
  // The buffer is really one byte long, whatever size is claimed below, so a reader that followed
  // the claimed size would run past it.
  const uint8_t one = '#';
  // 2147483648 is one more than the largest 32-bit signed int.
  const size_t sizes[] = {0, size_t{2147483648u}};
  for (const size_t size : sizes) {
    // A start value of 7 makes the zero width expected below something the call must have written.
    int32_t w = 7, h = 7;
    std::string reason;
    EXPECT_FALSE(read_hdr_header(&one, size, w, h, reason));
    EXPECT_EQ(reason, "the file is empty");
    EXPECT_EQ(w, 0);
    EXPECT_FALSE(read_cloud_map_header(&one, size, w, h, reason));
    EXPECT_EQ(reason, "the file is empty");
  }
  int32_t w = 0, h = 0;
  std::string reason;
  // The length of 10 is deliberate: a null pointer has to count as empty even when the size says
  // otherwise.
  EXPECT_FALSE(read_hdr_header(nullptr, 10, w, h, reason));
  EXPECT_EQ(reason, "the file is empty");
  EXPECT_FALSE(read_cloud_map_header(nullptr, 10, w, h, reason));
  EXPECT_EQ(reason, "the file is empty");
}

TEST(SkyFileChecks, PanoramaSize) {
  struct Case {
    int32_t w, h;
    const char* text;
  };
  // The rows also fix the order of the rules. -2 x -1 is exactly twice as wide as tall, so
  // emptiness has to be tested before the ratio. 2147483647 x 2147483647 is above the limit too
  // but gets the ratio message, so the ratio comes before the limit.
  const Case cases[] = {
      {4096, 2048, ""},
      {2, 1, ""},
      {8192, 4096, "the image is 8192 x 4096, above the 4096 x 2048 limit"},
      {4098, 2049, "the image is 4098 x 2049, above the 4096 x 2048 limit"},
      {1000, 600, "a panorama is an equirect image twice as wide as it is tall (got 1000 x 600)"},
      {2048, 2048, "a panorama is an equirect image twice as wide as it is tall (got 2048 x 2048)"},
      {0, 0, "the image is empty"},
      {4, 0, "the image is empty"},
      {-2, -1, "the image is empty"},
      // Twice the height would overflow a 32-bit int.
      {2147483647, 2147483647,
       "a panorama is an equirect image twice as wide as it is tall (got 2147483647 x 2147483647)"},
  };
  for (const Case& c : cases) EXPECT_EQ(check_panorama_size(c.w, c.h), c.text) << c.w << " x " << c.h;
}

TEST(SkyFileChecks, CloudMapHeader) {
  struct Case {
    std::string data;
    bool ok;
    int32_t w, h;  // the header's numbers, also when the size rule refuses them
    std::string reason;
  };
  const std::string jpeg = "\xff\xd8\xff\xe0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00";
  // A size the rule refuses keeps the header's numbers, as 8193 x 10 does, while a header that
  // cannot be read leaves 0 x 0. A PNG of width 0 belongs to the second kind: the decoder turns it
  // down before the size rule is reached. The row ending in \x1a has seven of the eight signature
  // bytes.
  const Case cases[] = {
      {testkit::png_header_only(8192, 2048), true, 8192, 2048, ""},
      {testkit::png_header_only(2, 2), true, 2, 2, ""},
      {testkit::png_header_only(8193, 10), false, 8193, 10,
       "the map is 8193 x 10: it must be 2 to 8192 wide and at least 2 rows"},
      {testkit::png_header_only(1, 1), false, 1, 1, "the map is 1 x 1: it must be 2 to 8192 wide and at least 2 rows"},
      {testkit::png_header_only(1, 100), false, 1, 100,
       "the map is 1 x 100: it must be 2 to 8192 wide and at least 2 rows"},
      {testkit::png_header_only(16, 1), false, 16, 1,
       "the map is 16 x 1: it must be 2 to 8192 wide and at least 2 rows"},
      {"", false, 0, 0, "the file is empty"},
      {jpeg, false, 0, 0, kNotPng},
      {"\x89PNG\r\n\x1a", false, 0, 0, kNotPng},
      {testkit::hdr_header_only(8, 4), false, 0, 0, kNotPng},
      {std::string("\x89PNG\r\n\x1a\n") + "garbage!", false, 0, 0, "the PNG header could not be read ("},
      {testkit::png_header_only(0, 4), false, 0, 0, "the PNG header could not be read ("},
  };
  for (const Case& c : cases) {
    const HeaderRead r = cloud(c.data);
    // Failures are labelled with the expected reason because the data is binary.
    EXPECT_EQ(r.ok, c.ok) << c.reason;
    EXPECT_EQ(r.w, c.w) << c.reason;
    EXPECT_EQ(r.h, c.h) << c.reason;
    expect_reason(r.reason, c.reason);
  }
}

TEST(SkyFileChecks, CloudMapSize) {
  struct Case {
    int32_t w, h;
    bool ok;
  };
  // Only the width has an upper bound: 8192 x 100000 passes and 8193 x 2 does not. Negative sizes
  // are refused like small ones and are printed with their sign.
  const Case cases[] = {{2, 2, true},     {8192, 2, true},  {8192, 100000, true}, {8193, 2, false},
                        {1, 2, false},    {2, 1, false},    {-5, 10, false},      {0, 0, false},
                        {-2147483647, 4, false}};
  for (const Case& c : cases) {
    // A new string for each case, so text from a refused size cannot reach the next one.
    std::string message;
    EXPECT_EQ(check_cloud_map_size(c.w, c.h, message), c.ok) << c.w << " x " << c.h;
    if (c.ok) {
      EXPECT_TRUE(message.empty());
    } else {
      EXPECT_EQ(message, "the map is " + std::to_string(c.w) + " x " + std::to_string(c.h) +
                             ": it must be 2 to 8192 wide and at least 2 rows");
    }
  }
}

}  // namespace
}  // namespace game
