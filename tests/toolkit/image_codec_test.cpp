/*
 * Checks the arithmetic that places an image inside a control, and the PNG encoder and decoder.
 * The geometry tests compare plain rectangles, so they need no pixels. The codec tests send a
 * small bitmap through a file and back through memory, then feed the decoder damaged bytes and ask
 * for bitmaps of sizes that must be refused; a refusal shows as a false result or an empty bitmap.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "toolkit/render/image_geometry.h"
#include "toolkit/render/png_codec.h"

namespace toolkit {
namespace {

TEST(ImageGeometryTest, DestAndSourceResolution) {
  const RECT control{100, 50, 300, 80};
  EXPECT_EQ(ResolveDest(control, RECT{}), control);
  // A non-empty dest is relative to the control's corner: 100 + 32 = 132 and 50 + 27 = 77. An
  // empty one, as above, means the whole control.
  EXPECT_EQ(ResolveDest(control, (RECT{0, 0, 32, 27})), (RECT{100, 50, 132, 77}));
  EXPECT_EQ(ResolveDest(control, (RECT{4, 2, 500, 500})), (RECT{104, 52, 300, 80}));  // cut at the control
  EXPECT_EQ(ResolveSource(RECT{}, 48, 24), (RECT{0, 0, 48, 24}));
  EXPECT_EQ(ResolveSource((RECT{24, 0, 48, 24}), 48, 24), (RECT{24, 0, 48, 24}));
  EXPECT_EQ(ResolveSource((RECT{40, 0, 100, 24}), 48, 24), (RECT{40, 0, 48, 24}));
  EXPECT_TRUE(IsEmptyRect(ResolveSource((RECT{60, 0, 100, 24}), 48, 24)));
}

TEST(ImageGeometryTest, NineGridNarrowsBordersThatDoNotFit) {
  EXPECT_EQ(NineGrid(RECT{0, 0, 100, 10}, RECT{0, 0, 410, 10}, RECT{}).size(), 1u);
  // A progress fill of 30 pixels from an image with 20-pixel ends: the ends share the 30 pixels.
  const auto parts = NineGrid(RECT{0, 0, 30, 10}, RECT{0, 0, 335, 10}, RECT{20, 0, 20, 0});
  // The middle column has no width left, so it yields no part; each end squeezes its full 20
  // source pixels into 15.
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0], (GridPart{{0, 0, 15, 10}, {0, 0, 20, 10}}));
  EXPECT_EQ(parts[1], (GridPart{{15, 0, 30, 10}, {315, 0, 335, 10}}));
  EXPECT_TRUE(NineGrid(RECT{0, 0, 0, 10}, RECT{0, 0, 5, 5}, RECT{}).empty());
}

TEST(PngCodecTest, SnapshotRoundTripKeepsPixels) {
  Bitmap original(3, 2, 0xFF112233);
  original.Set(1, 0, Premultiply(0x80FF8040));
  original.Set(2, 1, 0);
  const std::string path = testing::TempDir() + "snapshot_" + std::to_string(getpid()) + ".png";
  ASSERT_TRUE(WritePng(original, path));
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  std::filesystem::remove(path);
  const auto decoded = DecodePng(bytes.str());
  ASSERT_TRUE(decoded);
  ASSERT_EQ(decoded->width(), 3);
  ASSERT_EQ(decoded->height(), 2);
  // PNG stores colour that is not multiplied by alpha, so the half-transparent pixel is converted
  // both ways and may come back off by one in a channel.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x)
      for (int shift = 0; shift < 32; shift += 8)
        EXPECT_NEAR(static_cast<int>((decoded->At(x, y) >> shift) & 0xFF),
                    static_cast<int>((original.At(x, y) >> shift) & 0xFF), 1);
  EXPECT_FALSE(WritePng(original, "/nonexistent-dir/x.png"));
  EXPECT_FALSE(WritePng(Bitmap(), path));
}

TEST(PngCodecTest, BadBytesAreRefused) {
  const std::string good = EncodePng(Bitmap(4, 4, 0xFF00FF00));
  ASSERT_TRUE(DecodePng(good));
  std::string huge = good;
  // IHDR width and height (bytes 16..23) claiming 100000 x 100000 pixels.
  const char claim[8] = {0, 1, static_cast<char>(0x86), static_cast<char>(0xA0),
                         0, 1, static_cast<char>(0x86), static_cast<char>(0xA0)};
  huge.replace(16, 8, claim, 8);
  for (const std::string& bytes : {std::string(), std::string("not a png"), good.substr(0, good.size() / 2), huge}) {
    EXPECT_FALSE(DecodePng(bytes)) << bytes.size();
  }
  // 16384 x 16384 is 2^28 pixels; such a request gives an empty bitmap, just as a negative side
  // does.
  EXPECT_TRUE(Bitmap(1 << 14, 1 << 14).empty());
  EXPECT_TRUE(Bitmap(-1, 5).empty());
}

}  // namespace
}  // namespace toolkit
