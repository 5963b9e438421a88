#include "render/png.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string_view>

#include "render/export.h"

namespace tavo {
namespace {

std::span<const uint8_t> bytes(std::string_view s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }
uint32_t be32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

TEST(Png, Checksums) {
  EXPECT_EQ(crc32(bytes("123456789")), 0xCBF43926u);
  EXPECT_EQ(crc32(bytes("")), 0u);
  EXPECT_EQ(adler32(bytes("Wikipedia")), 0x11E60398u);
  EXPECT_EQ(adler32(bytes("")), 1u);
  // Running values continue where the previous call stopped.
  EXPECT_EQ(crc32(bytes("6789"), crc32(bytes("12345"))), 0xCBF43926u);
  EXPECT_EQ(adler32(bytes("pedia"), adler32(bytes("Wiki"))), 0x11E60398u);
}

TEST(Png, StoredBlocksSplitAt65535) {
  EXPECT_EQ(zlibStored({}), (std::vector<uint8_t>{0x78, 0x01, 0x01, 0x00, 0x00, 0xFF, 0xFF, 0, 0, 0, 1}));

  const std::vector<uint8_t> data(65536, 0xAB);
  const std::vector<uint8_t> z = zlibStored(data);
  ASSERT_EQ(z.size(), 2 + 5 + 65535 + 5 + 1 + 4);
  EXPECT_EQ(std::vector<uint8_t>(z.begin() + 2, z.begin() + 7), (std::vector<uint8_t>{0x00, 0xFF, 0xFF, 0x00, 0x00}));
  EXPECT_EQ(std::vector<uint8_t>(z.begin() + 7 + 65535, z.begin() + 12 + 65535),
            (std::vector<uint8_t>{0x01, 0x01, 0x00, 0xFE, 0xFF}));
  EXPECT_EQ(be32(z, z.size() - 4), adler32(data));
}

TEST(Png, ChunksOfAnRGBAImage) {
  const image img(3, 2, 0xE4003A80);
  const std::vector<uint8_t> p = encodePNG(img);
  ASSERT_GE(p.size(), 8u + 25 + 12 + 12);
  EXPECT_EQ(std::vector<uint8_t>(p.begin(), p.begin() + 8),
            (std::vector<uint8_t>{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}));
  EXPECT_EQ(be32(p, 8), 13u);
  EXPECT_EQ(std::string(p.begin() + 12, p.begin() + 16), "IHDR");
  EXPECT_EQ(be32(p, 16), 3u);
  EXPECT_EQ(be32(p, 20), 2u);
  EXPECT_EQ(p[24], 8);  // bit depth
  EXPECT_EQ(p[25], 6);  // RGBA
  EXPECT_EQ(be32(p, 29), crc32(std::span(p).subspan(12, 17)));
  const uint32_t idatLen = be32(p, 33);
  EXPECT_EQ(std::string(p.begin() + 37, p.begin() + 41), "IDAT");
  EXPECT_EQ(idatLen, 2u + 5 + 2 * (1 + 3 * 4) + 4);
  // The first row: filter byte 0, then R, G, B, A.
  EXPECT_EQ(std::vector<uint8_t>(p.begin() + 48, p.begin() + 53), (std::vector<uint8_t>{0, 0xE4, 0x00, 0x3A, 0x80}));
  EXPECT_EQ(std::vector<uint8_t>(p.end() - 12, p.end()),
            (std::vector<uint8_t>{0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82}));
}

TEST(Png, RasterBecomesRGB) {
  const raster r{1, 1, {0x3A, 0x00, 0xE4, 0}};
  const std::vector<uint8_t> p = encodePNG(r);
  EXPECT_EQ(p[25], 2);
  EXPECT_EQ(std::vector<uint8_t>(p.begin() + 48, p.begin() + 52), (std::vector<uint8_t>{0, 0xE4, 0x00, 0x3A}));
}

TEST(Png, ExportedArtwork) {
  ASSERT_EQ(artNames().size(), 4u);
  const std::string file = ::testing::TempDir() + "tavo-mark.png";
  ASSERT_TRUE(writeArtPNG("sornval-mark.png", file));
  std::FILE* f = std::fopen(file.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::fseek(f, 0, SEEK_END);
  const long size = std::ftell(f);
  std::fclose(f);
  std::remove(file.c_str());
  // Signature, IHDR, IDAT (zlib header, stored blocks, Adler-32), IEND.
  const long raw = (872L * 4 + 1) * 492;
  EXPECT_EQ(size, 8 + 25 + 12 + 2 + raw + 5 * ((raw + 65534) / 65535) + 4 + 12);
  EXPECT_FALSE(writeArtPNG("nothing.png", file));
}

}  // namespace
}  // namespace tavo
