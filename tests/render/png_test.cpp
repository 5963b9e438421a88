#include "render/png.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string_view>

#include "render/art.h"
#include "render/export.h"

#define STBI_NO_STDIO
#include <stb_image.h>

namespace tavo {
namespace {

std::span<const uint8_t> bytes(std::string_view s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }
uint32_t be32(std::span<const uint8_t> b, size_t at) {
  return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

struct chunkView {
  std::string type;
  std::vector<uint8_t> data;
  bool crcOk;
};

// The chunks after the signature; stops at anything that does not add up.
std::vector<chunkView> chunks(const std::vector<uint8_t>& p) {
  std::vector<chunkView> out;
  size_t at = 8;
  while (at + 12 <= p.size()) {
    const uint32_t n = be32(p, at);
    if (at + 12 + n > p.size()) break;
    chunkView c{std::string(p.begin() + at + 4, p.begin() + at + 8),
                std::vector<uint8_t>(p.begin() + at + 8, p.begin() + at + 8 + n), false};
    c.crcOk = crc32(std::span(p).subspan(at + 4, 4 + n)) == be32(p, at + 8 + n);
    out.push_back(std::move(c));
    at += 12 + n;
  }
  return out;
}

// The decoded pixels, `channels` per pixel, or empty.
std::vector<uint8_t> decode(const std::vector<uint8_t>& p, int channels, int* w, int* h) {
  int n = 0;
  stbi_uc* px = stbi_load_from_memory(p.data(), static_cast<int>(p.size()), w, h, &n, channels);
  if (!px) return {};
  std::vector<uint8_t> out(px, px + static_cast<size_t>(*w) * *h * channels);
  stbi_image_free(px);
  return out;
}

std::vector<uint8_t> readFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

TEST(Png, Checksums) {
  EXPECT_EQ(crc32(bytes("123456789")), 0xCBF43926u);
  EXPECT_EQ(crc32(bytes("")), 0u);
  // Running values continue where the previous call stopped.
  EXPECT_EQ(crc32(bytes("6789"), crc32(bytes("12345"))), 0xCBF43926u);
}

TEST(Png, ChunksInOrderWithTheResolution) {
  const image img(3, 2, 0xE4003A80);
  auto p = encodePNG(img, {.pixelsPerMetre = 26667});
  ASSERT_TRUE(p);
  EXPECT_EQ(std::vector<uint8_t>(p->begin(), p->begin() + 8),
            (std::vector<uint8_t>{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}));
  const std::vector<chunkView> c = chunks(*p);
  ASSERT_GE(c.size(), 4u);
  for (const chunkView& k : c) EXPECT_TRUE(k.crcOk) << k.type;
  EXPECT_EQ(c[0].type, "IHDR");
  EXPECT_EQ(c[0].data, (std::vector<uint8_t>{0, 0, 0, 3, 0, 0, 0, 2, 8, 6, 0, 0, 0}));  // 3 x 2, 8-bit RGBA
  EXPECT_EQ(c[1].type, "pHYs");  // before the image data, as the format requires
  EXPECT_EQ(c[1].data, (std::vector<uint8_t>{0, 0, 0x68, 0x2B, 0, 0, 0x68, 0x2B, 1}));  // 26667 a metre
  for (size_t i = 2; i + 1 < c.size(); ++i) EXPECT_EQ(c[i].type, "IDAT");
  EXPECT_EQ(c.back().type, "IEND");
  size_t total = 8;
  for (const chunkView& k : c) total += 12 + k.data.size();
  EXPECT_EQ(total, p->size());

  auto plain = encodePNG(img);
  ASSERT_TRUE(plain);
  for (const chunkView& k : chunks(*plain)) EXPECT_NE(k.type, "pHYs");
}

TEST(Png, DecodesToThePixels) {
  image img(37, 11, 0);
  for (size_t i = 0; i < img.rgba.size(); ++i) img.rgba[i] = uint8_t(i * 7 + i / 37);
  auto p = encodePNG(img, {.pixelsPerMetre = 100});
  ASSERT_TRUE(p);
  int w = 0, h = 0;
  EXPECT_EQ(decode(*p, 4, &w, &h), img.rgba);
  EXPECT_EQ(w, 37);
  EXPECT_EQ(h, 11);

  const raster r{2, 1, {0x3A, 0x00, 0xE4, 0, 0x01, 0x02, 0x03, 0}};
  auto q = encodePNG(r);
  ASSERT_TRUE(q);
  EXPECT_EQ(chunks(*q)[0].data[9], 2);  // RGB
  EXPECT_EQ(decode(*q, 3, &w, &h), (std::vector<uint8_t>{0xE4, 0x00, 0x3A, 0x03, 0x02, 0x01}));
}

// A name of this run's own in the temporary folder: two test runs at once on one machine (two
// build trees, two CI runs) never share a file.
std::string ownTemp(const std::string& stem) {
  return ::testing::TempDir() + stem + "-" + std::to_string(std::random_device{}());
}

TEST(Png, NoImageNoFile) {
  EXPECT_FALSE(encodePNG(image{}));
  EXPECT_FALSE(encodePNG(raster{2, 2, {}}));
}

TEST(Png, ExportedArtwork) {
  ASSERT_EQ(artNames().size(), 4u);
  const std::string file = ownTemp("tavo-art") + ".png";
  for (std::string_view name : artNames()) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(writeArtPNG(name, file));
    const std::vector<uint8_t> p = readFile(file);
    EXPECT_LT(p.size(), 100u * 1024);  // compressed: the stored form was over 1 MB
    auto img = readAsset("assets/" + std::string(name));
    ASSERT_TRUE(img);
    int w = 0, h = 0;
    EXPECT_EQ(decode(p, 4, &w, &h), img->rgba);
    const std::vector<chunkView> c = chunks(p);
    ASSERT_GE(c.size(), 2u);
    if (name == kArtMark) {
      EXPECT_NE(c[1].type, "pHYs");
      continue;
    }
    // Printed at 100 %, a module (8 pixels) is the stated width.
    ASSERT_EQ(c[1].type, "pHYs");
    const uint32_t x = be32(c[1].data, 0), y = be32(c[1].data, 4);
    EXPECT_EQ(x, y);
    EXPECT_EQ(c[1].data[8], 1);  // per metre
    EXPECT_NEAR(kModulePixels * 1000.0 / x, kPrintModuleMM, 0.0005);
  }
  std::remove(file.c_str());
  EXPECT_FALSE(writeArtPNG("nothing.png", file));
}

TEST(Png, ExportWritesEveryFileInOrder) {
  const std::string root = ownTemp("tavo-export");
  const std::string dir = root + "/sub";
  auto written = exportArtwork(dir);
  ASSERT_TRUE(written) << written.error().text;
  const std::vector<std::string> want = {
      "SORNVAL_CODE128_SX32.png", "SORNVAL_CODE128_SX0F.png", "SORNVAL_CODE128_SX00.png", "sornval-mark.png",
      "SORNVAL_CODE128_SX32.svg", "SORNVAL_CODE128_SX0F.svg", "SORNVAL_CODE128_SX00.svg", "SORNVAL_CODE128_A4.svg"};
  ASSERT_EQ(written->size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ((*written)[i], dir + "/" + want[i]);
    EXPECT_GT(std::filesystem::file_size((*written)[i]), 1000u);
  }
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace tavo
