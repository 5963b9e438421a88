#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "base/clock.h"
#include "base/format.h"
#include "ota/frames.h"
#include "ota/update.h"
#include "sim/module/checksum.h"
#include "sim/module/module.h"
#include "sim/module/transport.h"

namespace tavo {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes answer(scannerModule& m, std::span<const uint8_t> f) {
  auto n = m.onWrite(f);
  return n.empty() ? Bytes{} : n[0].bytes;
}

// Bytes of a plain linear congruential generator (x = x * 1664525 + 1013904223, the high byte), as
// the check values below were computed with, apart from this program and one byte at a time.
Bytes pseudoRandom(uint32_t seed, size_t n) {
  Bytes out(n);
  for (auto& b : out) b = uint8_t((seed = seed * 1664525u + 1013904223u) >> 24);
  return out;
}

// The module's own checksum against values computed apart from the program. Summed byte by byte
// through `from`, the long inputs are seen to reach a negative h with a low byte of 0, where the
// module's division by 256 and a shift of h + 256 part ways.
TEST(ModuleChecksum, CheckValuesComputedApart) {
  const std::string_view digits = "123456789";
  struct Case {
    const char* name;
    Bytes in;
    uint32_t want;
    int negativeWithLowZero;
  } cases[] = {
      {"123456789", Bytes(digits.begin(), digits.end()), 0x6A8517BD, 0},
      {"abc", {'a', 'b', 'c'}, 0x137D989B, 0},
      {"empty", {}, 0, 0},
      {"5000 pseudo-random", pseudoRandom(1, 5000), 0x82F6BC28, 6},
      {"65553 pseudo-random", pseudoRandom(2, 65553), 0x9D6DA486, 135},
  };
  for (auto& c : cases) {
    EXPECT_EQ(moduleChecksum(c.in), c.want) << c.name;
    uint32_t h = 0;
    int edges = 0;
    for (const uint8_t& b : c.in) {
      edges += int32_t(h) < 0 && (h & 0xFF) == 0;
      h = moduleChecksum(std::span(&b, 1), h);
    }
    EXPECT_EQ(h, c.want) << c.name;
    EXPECT_EQ(edges, c.negativeWithLowZero) << c.name;
  }
}

// REBOOT is held against the module's own sum of the flash past its first 256 bytes: the values
// here were computed apart from the program, so the program's checksum cannot make them agree.
TEST(ScannerModule, RebootHoldsTheChecksumComputedApart) {
  struct Case {
    Bytes image;
    uint32_t want;
  } cases[] = {{pseudoRandom(1, 5000), 0x1FDB28BF}, {pseudoRandom(2, 65553), 0x0D3F4D01}};
  for (auto& c : cases) {
    for (bool keep : {true, false}) {
      moduleConfig cfg;
      cfg.keepFlash = keep;
      scannerModule m(cfg);
      for (uint32_t p = 0; p * 4096 < c.image.size(); ++p) answer(m, pageEraseFrame(0x00010000 + p * 4096));
      for (size_t off = 0; off < c.image.size(); off += 235)
        answer(m, writeDataFrame(0x00010000 + uint32_t(off),
                                 std::span(c.image).subspan(off, std::min<size_t>(235, c.image.size() - off))));
      m.onWrite(rebootFrame(uint32_t(c.image.size()), c.want));
      ASSERT_TRUE(m.reboot()) << c.image.size();
      EXPECT_EQ(m.reboot()->flashChecksum, c.want) << c.image.size() << " " << keep;
      EXPECT_TRUE(m.reboot()->checksumMatched && m.reboot()->lengthMatched) << c.image.size() << " " << keep;
    }
  }
}

TEST(ScannerModule, QueriesAnswerWithConfiguredBytes) {
  moduleConfig c;
  c.nvds = {0xAA, 0x55};
  c.flashBase = 0x12345000;
  c.baseHead = {9, 8, 7, 6};
  c.baseTail = {1, 2};
  scannerModule m(c);
  EXPECT_EQ(answer(m, nvdsTypeFrame), (Bytes{0xAA, 0x55}));
  EXPECT_EQ(answer(m, getStrBaseFrame), (Bytes{9, 8, 7, 6, 0x00, 0x50, 0x34, 0x12, 1, 2}));
  EXPECT_EQ(m.onWrite(nvdsTypeFrame).at(0).delay, c.latency);
  EXPECT_TRUE(m.errors().empty());
}

// NOR flash takes each byte once per erase: a WRITE_DATA that would program a byte of a page
// never erased, or one written since its page was last erased, is refused whole (nothing of it is
// written) and recorded; everything else is done.
TEST(ScannerModule, AByteIsWrittenOncePerErase) {
  const Bytes three{1, 2, 3}, other{7, 8, 9}, page(4096, 0x33);
  struct writeCase {
    const char* name;
    std::vector<Bytes> before;  // after the erase of pages 0x00010000 and 0x00011000
    Bytes frame;
    std::optional<uint32_t> refusedAt;
    bool keepFlash = true;
  } cases[] = {
      {"fresh bytes", {}, writeDataFrame(0x00010010, three), std::nullopt},
      {"next to written ones", {writeDataFrame(0x00010010, three)}, writeDataFrame(0x00010013, other), std::nullopt},
      {"the same frame again", {writeDataFrame(0x00010010, three)}, writeDataFrame(0x00010010, three), 0x00010010},
      {"its last byte written", {writeDataFrame(0x00010010, three)}, writeDataFrame(0x0001000E, other), 0x00010010},
      {"its first byte written", {writeDataFrame(0x00010010, three)}, writeDataFrame(0x00010012, other), 0x00010012},
      {"erased again",
       {writeDataFrame(0x00010010, three), pageEraseFrame(0x00010000)},
       writeDataFrame(0x00010010, three),
       std::nullopt},
      {"another page erased",
       {writeDataFrame(0x00010010, three), pageEraseFrame(0x00011000)},
       writeDataFrame(0x00010010, three),
       0x00010010},
      {"a page never erased", {}, writeDataFrame(0x00012000, three), 0x00012000},
      {"on into a page never erased", {}, writeDataFrame(0x00011FFE, other), 0x00012000},
      {"a page kept as its digest",
       {writeDataFrame(0x00010000, page)},
       writeDataFrame(0x00010800, three),
       0x00010800,
       false},
  };
  for (const writeCase& c : cases) {
    moduleConfig cfg;
    cfg.keepFlash = c.keepFlash;
    scannerModule m(cfg);
    answer(m, pageEraseFrame(0x00010000));
    answer(m, pageEraseFrame(0x00011000));
    for (const Bytes& f : c.before) EXPECT_EQ(answer(m, f), (Bytes{f[0], moduleDone})) << c.name;
    const uint32_t at = uint32_t(c.frame[3] | c.frame[4] << 8 | c.frame[5] << 16 | c.frame[6] << 24);
    const size_t n = c.frame.size() - 9;
    const Bytes was = m.readFlash(at, n);
    EXPECT_EQ(answer(m, c.frame), (Bytes{opWriteData, c.refusedAt ? moduleRefused : moduleDone})) << c.name;
    if (c.refusedAt) {
      EXPECT_EQ(m.errors(), std::vector<std::string>{fmt("write into a page not erased: 0x%08X", *c.refusedAt)})
          << c.name;
      EXPECT_EQ(m.readFlash(at, n), was) << c.name << ": nothing of a refused frame is written";
    } else {
      EXPECT_EQ(m.errors(), std::vector<std::string>{}) << c.name;
      EXPECT_EQ(m.readFlash(at, n), Bytes(c.frame.begin() + 9, c.frame.end())) << c.name;
    }
  }
}

TEST(ScannerModule, ErasesOnlyPageAddresses) {
  scannerModule e;
  EXPECT_EQ(answer(e, pageEraseFrame(0x00010000)), (Bytes{opPageErase, moduleDone}));
  EXPECT_EQ(e.readFlash(0x00010FFF, 1), Bytes{0xFF});
  answer(e, pageEraseFrame(0x00010800));
  EXPECT_EQ(e.errors(), std::vector<std::string>{"PAGE_ERASE 0x00010800: not a page address"});
  EXPECT_EQ(e.erasedPages(), 1);
}

// The road every update takes, on an image that does not end on a page: each page erased, then
// every block in order. The module refuses nothing and REBOOT finds what was sent.
TEST(ScannerModule, AStraightUpdateIsRefusedNothing) {
  Bytes image(17 * 4096 + 1234);
  for (size_t i = 0; i < image.size(); ++i) image[i] = uint8_t(i * 31 + (i >> 8));
  for (bool keep : {true, false}) {
    moduleConfig c;
    c.keepFlash = keep;
    scannerModule m(c);
    for (uint32_t p = 0; p * 4096 < image.size(); ++p)
      EXPECT_EQ(answer(m, pageEraseFrame(0x00010000 + p * 4096)), (Bytes{opPageErase, moduleDone}));
    for (size_t off = 0; off < image.size(); off += 235) {
      const auto block = std::span(image).subspan(off, std::min<size_t>(235, image.size() - off));
      ASSERT_EQ(answer(m, writeDataFrame(0x00010000 + uint32_t(off), block)), (Bytes{opWriteData, moduleDone}))
          << keep << " at " << off;
    }
    m.onWrite(rebootFrame(uint32_t(image.size()), imageChecksum(image)));
    ASSERT_TRUE(m.reboot());
    EXPECT_TRUE(m.reboot()->lengthMatched && m.reboot()->checksumMatched) << keep;
    EXPECT_TRUE(m.flashEquals(image)) << keep;
    EXPECT_EQ(m.errors(), std::vector<std::string>{}) << keep;
  }
}

// A module restarted while the scanner was away keeps the update at another base: GET_STR_BASE
// says so, the old base's bytes stay written (and stay refused), and an update sent again at the
// new base is what REBOOT counts, not what was written before the restart.
TEST(ScannerModule, ARestartMovesTheBaseAndKeepsTheFlash) {
  Bytes image(5000);
  for (size_t i = 0; i < image.size(); ++i) image[i] = uint8_t(i * 13 + 1);
  scannerModule m;
  answer(m, pageEraseFrame(0x00010000));
  answer(m, writeDataFrame(0x00010000, std::span(image).first(235)));
  m.restart(0x00020000);
  EXPECT_EQ(m.flashBase(), 0x00020000u);
  EXPECT_EQ(answer(m, getStrBaseFrame), (Bytes{0x01, 0, 0, 0, 0x00, 0x00, 0x02, 0x00}));
  EXPECT_EQ(m.readFlash(0x00010000, 235), Bytes(image.begin(), image.begin() + 235));
  EXPECT_EQ(answer(m, writeDataFrame(0x00010000, std::span(image).first(235))), (Bytes{opWriteData, moduleRefused}));
  answer(m, pageEraseFrame(0x00020000));
  answer(m, pageEraseFrame(0x00021000));
  for (size_t off = 0; off < image.size(); off += 235)
    answer(m, writeDataFrame(0x00020000 + uint32_t(off),
                             std::span(image).subspan(off, std::min<size_t>(235, image.size() - off))));
  m.onWrite(rebootFrame(uint32_t(image.size()), imageChecksum(image)));
  ASSERT_TRUE(m.reboot());
  EXPECT_TRUE(m.reboot()->lengthMatched);
  EXPECT_TRUE(m.reboot()->checksumMatched);
  EXPECT_TRUE(m.flashEquals(image));
  EXPECT_EQ(m.errors(), std::vector<std::string>{"write into a page not erased: 0x00010000"});
}

TEST(ScannerModule, RebootChecksLengthAndChecksum) {
  Bytes image(5000);
  for (size_t i = 0; i < image.size(); ++i) image[i] = uint8_t(i * 13);
  auto flash = [&](scannerModule& m) {
    answer(m, pageEraseFrame(0x00010000));
    answer(m, pageEraseFrame(0x00011000));
    for (size_t off = 0; off < image.size(); off += 235)
      answer(m, writeDataFrame(0x00010000 + uint32_t(off),
                               std::span(image).subspan(off, std::min<size_t>(235, image.size() - off))));
  };
  const uint32_t sum = imageChecksum(image);
  struct Case {
    const char* name;
    uint32_t length, checksum;
    bool lengthOK, sumOK;
  } cases[] = {
      {"right", 5000, sum, true, true},
      {"wrong checksum", 5000, sum ^ 1, true, false},
      {"short length", 4999, imageChecksum(std::span(image).first(4999)), false, true},
  };
  for (auto& c : cases) {
    scannerModule m;
    flash(m);
    EXPECT_TRUE(m.onWrite(rebootFrame(c.length, c.checksum)).empty()) << c.name;
    ASSERT_TRUE(m.reboot()) << c.name;
    EXPECT_EQ(m.reboot()->lengthMatched, c.lengthOK) << c.name;
    EXPECT_EQ(m.reboot()->checksumMatched, c.sumOK) << c.name;
    EXPECT_EQ(m.errors().empty(), c.lengthOK && c.sumOK) << c.name;
    EXPECT_TRUE(m.flashEquals(image)) << c.name;
  }
}

// Without keeping the flash the module drops every finished page to a digest, and still checks
// REBOOT and the image exactly; a page erased again takes the checksum back with it. Both ways of
// keeping the flash must give the same verdicts.
TEST(ScannerModule, DigestedFlashGivesTheSameVerdicts) {
  Bytes image(3 * 4096 + 100);
  for (size_t i = 0; i < image.size(); ++i) image[i] = uint8_t(i * 7 + (i >> 9));
  const uint32_t sum = imageChecksum(image);
  auto write = [&](scannerModule& m, size_t from, size_t to) {
    for (size_t off = from; off < to; off += 235)
      answer(m, writeDataFrame(0x00010000 + uint32_t(off),
                               std::span(image).subspan(off, std::min<size_t>(235, to - off))));
  };
  for (bool keep : {true, false}) {
    moduleConfig c;
    c.keepFlash = keep;
    scannerModule m(c);
    for (uint32_t p = 0; p < 4; ++p) answer(m, pageEraseFrame(0x00010000 + p * 4096));
    write(m, 0, 8192);
    // Page 1 again: erased and rewritten with other bytes, then with the image's own.
    answer(m, pageEraseFrame(0x00011000));
    Bytes other(4096, 0x5A);
    answer(m, writeDataFrame(0x00011000, std::span(other).first(200)));
    EXPECT_FALSE(m.flashEquals(image)) << keep;
    answer(m, pageEraseFrame(0x00011000));
    write(m, 4096, image.size());
    EXPECT_TRUE(m.flashEquals(image)) << keep;
    Bytes changed = image;
    changed[5000] ^= 1;
    EXPECT_FALSE(m.flashEquals(changed)) << keep;
    // Finished pages cannot be read back once only their digest is kept; the unfinished last one can.
    EXPECT_EQ(m.readFlash(0x00010000, 4).empty(), !keep) << keep;
    EXPECT_EQ(m.readFlash(0x00013000, 100), Bytes(image.end() - 100, image.end())) << keep;
    m.onWrite(rebootFrame(uint32_t(image.size()), sum));
    ASSERT_TRUE(m.reboot()) << keep;
    EXPECT_EQ(m.reboot()->flashChecksum, sum) << keep;
    EXPECT_TRUE(m.reboot()->checksumMatched && m.reboot()->lengthMatched) << keep;
    EXPECT_EQ(m.errors().size(), 0u) << keep << (m.errors().empty() ? "" : m.errors()[0]);
  }
}

TEST(ScannerModule, FaultsByCommandAndIndex) {
  moduleConfig c;
  c.faults = {
      {opPageErase, 1, answerFault::noAnswer},
      {opPageErase, 2, answerFault::late, 7s},
      {opPageErase, 3, answerFault::empty},
      {std::nullopt, 5, answerFault::shortAnswer, {}, 1},  // sixth frame of any kind
  };
  scannerModule m(c);
  std::vector<std::vector<Notification>> got;
  for (uint32_t i = 0; i < 6; ++i) got.push_back(m.onWrite(pageEraseFrame(i * 4096)));
  EXPECT_EQ(got[0].size(), 1u);
  EXPECT_TRUE(got[1].empty());
  EXPECT_EQ(got[2].at(0).delay, 7s);
  EXPECT_TRUE(got[3].at(0).bytes.empty());
  EXPECT_EQ(got[4].at(0).bytes.size(), 2u);
  EXPECT_EQ(got[5].at(0).bytes.size(), 1u);
  EXPECT_EQ(m.erasedPages(), 6);  // a lost answer does not undo the erase
}

TEST(ScannerModule, MalformedFramesAreRecorded) {
  scannerModule m;
  const Bytes bad[] = {{}, {0x00, 0x03}, {0x05, 0x09, 0, 0, 0, 1, 0, 5, 0, 1}, {0x7F, 0, 0}};
  for (auto& f : bad) EXPECT_TRUE(m.onWrite(f).empty());
  EXPECT_EQ(m.errors().size(), 4u);
  EXPECT_FALSE(m.reboot());
}

TEST(ModuleTransport, AnswersThroughTheClock) {
  ManualClock mc;
  ScopedClock use(mc);
  moduleConfig c;
  c.latency = 3ms;
  c.faults = {{opNvdsType, 1, answerFault::late, 5001ms}};
  scannerModule m(c);
  moduleTransport t(m);
  const TimePoint t0 = mc.now();
  auto a = t.Request(nvdsTypeFrame, "NVDS_TYPE", 5s);
  ASSERT_TRUE(a);
  EXPECT_EQ(mc.now() - t0, 3ms);
  auto late = t.Request(nvdsTypeFrame, "NVDS_TYPE", 5s);
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().text, "NVDS_TYPE: тайм-аут NOTIFY (5s)");
  EXPECT_EQ(mc.now() - t0, 5003ms);
  // The late answer arrives 1 ms into the next request, before that request's own answer.
  auto stale = t.Request(getStrBaseFrame, "GET_STR_BASE", 5s);
  ASSERT_TRUE(stale);
  EXPECT_EQ(*stale, c.nvds);
  mc.advance(10s);
  // By now the GET_STR_BASE answer has come and gone: not an answer to the next send.
  auto fresh = t.Request(nvdsTypeFrame, "NVDS_TYPE", 5s);
  ASSERT_TRUE(fresh);
  EXPECT_EQ(*fresh, c.nvds);
}

TEST(ModuleTransport, ScriptedErrorsAndPayloads) {
  ManualClock mc;
  ScopedClock use(mc);
  scannerModule m;
  transportScript s;
  s.payloads = {235, fail("BLE: MTU"), 100};
  s.faults = {{opPageErase, 0, makeError("lost before"), false}, {opPageErase, 1, makeError("lost after"), true}};
  moduleTransport t(m, s);
  EXPECT_EQ(t.Payload(), 235);
  EXPECT_EQ(t.Payload().error().text, "BLE: MTU");
  EXPECT_EQ(t.Payload(), 100);
  EXPECT_EQ(t.Payload(), 100);
  EXPECT_EQ(t.Request(pageEraseFrame(0), "PAGE_ERASE", 10s).error().text, "lost before");
  EXPECT_EQ(m.erasedPages(), 0);
  EXPECT_EQ(t.Request(pageEraseFrame(0), "PAGE_ERASE", 10s).error().text, "lost after");
  EXPECT_EQ(m.erasedPages(), 1);
  EXPECT_TRUE(t.Request(pageEraseFrame(0), "PAGE_ERASE", 10s));
  EXPECT_TRUE(t.Write(rebootFrame(0, 0), "REBOOT", 10s));
}

}  // namespace
}  // namespace tavo
