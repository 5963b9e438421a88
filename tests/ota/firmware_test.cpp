#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "ota/firmware.h"

namespace tavo {
namespace {
namespace fs = std::filesystem;

constexpr const char* changed = "BIN изменился или имеет неверный размер. Выберите его заново";

// A fresh folder of files; paths are handed to the code under test as UTF-8.
class FirmwareFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    dir_ = fs::temp_directory_path() / ("tavo-fw-" + std::to_string(rd()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  fs::path at(const std::string& utf8) const { return dir_ / fs::path(std::u8string(utf8.begin(), utf8.end())); }
  std::string path(const std::string& name) const {
    std::u8string u = at(name).u8string();
    return std::string(u.begin(), u.end());
  }
  std::string make(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream(at(name), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path(name);
  }
  std::string sparse(const std::string& name, uint64_t size) {
    make(name, {});
    fs::resize_file(at(name), size);
    return path(name);
  }
  fs::path dir_;
};

std::vector<uint8_t> bytes(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = uint8_t(i * 7 + 3);
  return v;
}

TEST(FirmwareExtension, LastDotAfterLastSeparator) {
  struct Case {
    const char* path;
    bool bin;
  } cases[] = {
      {"FIRMWARE.BIN", true}, {"fw.Bin", true},   {"C:\\a.b\\fw.bin", true},    {"/x.y/fw.bIN", true},
      {"fw.bin.txt", false},  {"fw", false},      {"C:\\a.b\\firmware", false}, {"/x.bin/firmware", false},
      {"fw.bin.", false},     {"fw.binx", false}, {"C:/a\\b.bin", true},
  };
  for (auto& c : cases) EXPECT_EQ(hasBinExtension(c.path), c.bin) << c.path;
}

TEST_F(FirmwareFiles, Acceptance) {
  make("FIRMWARE.BIN", bytes(1536));
  make("fw.Bin", bytes(1));
  make("fw.bin.txt", bytes(10));
  make("fw", bytes(10));
  make("empty.bin", {});
  make("прошивка.bin", bytes(5));
  fs::create_directory(at("x.bin"));
  sparse("full.bin", 67108864);
  sparse("over.bin", 67108865);
  struct Case {
    const char* name;
    uint64_t size;    // 0: refused
    const char* why;  // the refusal's cause
  } cases[] = {
      {"FIRMWARE.BIN", 1536, ""},
      {"fw.Bin", 1, ""},
      {"прошивка.bin", 5, ""},
      {"full.bin", 67108864, ""},
      {"fw.bin.txt", 0, "not a .bin file"},
      {"fw", 0, "not a .bin file"},
      {"x.bin", 0, "a directory"},
      {"empty.bin", 0, "empty"},
      {"over.bin", 0, "larger than 64 MiB"},
      {"missing.bin", 0, "not found"},
  };
  for (auto& c : cases) {
    Result<uint64_t> r = acceptFirmwareFile(path(c.name));
    if (c.size) {
      ASSERT_TRUE(r) << c.name << ": " << r.error().text;
      EXPECT_EQ(*r, c.size) << c.name;
    } else {
      ASSERT_FALSE(r) << c.name;
      EXPECT_EQ(r.error().text, "Выберите непустой .bin-файл размером до 64 МиБ.") << c.name;
      ASSERT_TRUE(r.error().cause) << c.name;
      EXPECT_EQ(r.error().cause->text, c.why) << c.name;
    }
  }
  EXPECT_EQ(acceptFirmwareFile("").error().cause->text, "no file named");
}

TEST_F(FirmwareFiles, ReadsTheWholeFile) {
  auto want = bytes(5000);
  for (const char* name : {"fw.bin", "прошивка.bin"}) {
    auto r = readFirmware(make(name, want), want.size());
    ASSERT_TRUE(r) << r.error().text;
    EXPECT_EQ(*r, want);
  }
}

TEST_F(FirmwareFiles, RefusesAChangedFile) {
  const std::string p = make("fw.bin", bytes(100));
  const std::string empty = make("empty.bin", {});
  const std::string over = sparse("over.bin", 67108865);
  struct Case {
    const char* name;
    std::string path;
    uint64_t expected;
  } cases[] = {
      {"truncated since chosen", p, 200},
      {"grown since chosen", p, 50},
      {"empty", empty, 0},
      {"over 64 MiB", over, 67108865},
  };
  for (auto& c : cases) {
    auto r = readFirmware(c.path, c.expected);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().text, changed) << c.name;
  }
}

TEST_F(FirmwareFiles, ChangeWhileReading) {
  for (uint64_t newSize : {40u, 160u}) {
    const std::string p = make("fw.bin", bytes(100));
    auto r = readFirmware(p, 100, [&] { fs::resize_file(at("fw.bin"), newSize); });
    ASSERT_FALSE(r) << newSize;
    EXPECT_EQ(r.error().text, "BIN изменился во время чтения") << newSize;
  }
}

TEST_F(FirmwareFiles, PlatformErrors) {
  auto missing = readFirmware(path("missing.bin"), 10);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text.rfind("open " + path("missing.bin") + ": ", 0), 0u) << missing.error().text;
  fs::create_directory(at("x.bin"));
  auto dir = readFirmware(path("x.bin"), 4096);
  ASSERT_FALSE(dir);
#ifndef _WIN32
  EXPECT_EQ(dir.error().text, changed);  // opens, and its attributes say directory
#endif
}

#ifndef _WIN32
// A link to a regular file is that file (a line keeps current.bin -> fw-2.1.bin); a pipe, or a
// link to one, is no file to send, and reading it must not block waiting for a writer.
TEST_F(FirmwareFiles, LinksToFilesAreFollowedPipesAreRefused) {
  const std::vector<uint8_t> image = bytes(64);
  make("real.bin", image);
  fs::create_symlink(at("real.bin"), at("link.bin"));
  ASSERT_EQ(mkfifo(at("pipe.bin").c_str(), 0600), 0);
  fs::create_symlink(at("pipe.bin"), at("pipelink.bin"));
  fs::create_symlink(at("gone.bin"), at("dangling.bin"));
  auto a = acceptFirmwareFile(path("link.bin"));
  ASSERT_TRUE(a) << a.error().text;
  EXPECT_EQ(*a, 64u);
  auto l = readFirmware(path("link.bin"), 64);
  ASSERT_TRUE(l) << l.error().text;
  EXPECT_EQ(*l, image);
  struct {
    const char* name;
    const char* why;
  } refused[] = {
      {"pipe.bin", "not a regular file"}, {"pipelink.bin", "not a regular file"}, {"dangling.bin", "not found"}};
  for (const auto& c : refused) {
    auto r = acceptFirmwareFile(path(c.name));
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().text, "Выберите непустой .bin-файл размером до 64 МиБ.");
    ASSERT_TRUE(r.error().cause) << c.name;
    EXPECT_EQ(r.error().cause->text, c.why) << c.name;
  }
  for (const char* name : {"pipe.bin", "pipelink.bin"}) {
    auto f = readFirmware(path(name), 64);
    ASSERT_FALSE(f) << name;
    EXPECT_EQ(f.error().text, changed) << name;
  }
}
#endif

}  // namespace
}  // namespace tavo
