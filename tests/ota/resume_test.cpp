// An update whose link is lost once erasing began, resumed over a new link to the same module:
// which pages are erased again, where the writes begin again, what ends a resumption.

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <random>
#include <vector>

#include "base/clock.h"
#include "ota/frames.h"
#include "ota/update.h"
#include "sim/module/module.h"
#include "sim/module/transport.h"

namespace tavo {
namespace {

constexpr uint32_t base = 0x00010000;
constexpr size_t imageSize = 3 * otaPageSize + 100;  // four pages; 235 bytes a frame

std::vector<uint8_t> image(size_t size = imageSize) {
  std::mt19937 g(11);
  std::vector<uint8_t> v(size);
  for (auto& b : v) b = uint8_t(g());
  return v;
}

uint32_t le32(const std::vector<uint8_t>& f, size_t at) {
  return uint32_t(f[at]) | uint32_t(f[at + 1]) << 8 | uint32_t(f[at + 2]) << 16 | uint32_t(f[at + 3]) << 24;
}

struct lossCase {
  const char* name;
  uint8_t lostAt;   // the opcode whose answer the link took with it
  int nth;          // among frames of that opcode, from 0
  errc code;        // what the loss failed with
  bool delivered;   // the module carried the frame out
  uint64_t erased;  // the position the first link left
  uint64_t written;
  std::vector<uint32_t> erasedAgain;  // page addresses the second link erases
  uint32_t writesFrom;                // where its writes begin
  size_t size = imageSize;
};
void PrintTo(const lossCase& c, std::ostream* os) { *os << c.name; }

const lossCase cases[] = {
    // Frames start at multiples of 235: the 4th (705..939) lies in page 0.
    {"WithinAPage", opWriteData, 3, errc::linkLost, true, 4, 705, {base}, base},
    // The 18th (3995..4229) ends in page 1: both are erased again.
    {"FrameThatEndsInTheNextPage", opWriteData, 17, errc::linkLost, true, 4, 3995, {base, base + 0x1000}, base},
    // The 19th (4230..) begins in page 1: page 0 keeps what it holds.
    {"FrameInTheSecondPage", opWriteData, 18, errc::linkLost, false, 4, 4230, {base + 0x1000}, base + 0x1000},
    // The last frame (12220..12387) too begins in one page and ends in the next.
    {"LastFrame", opWriteData, 52, errc::unreachable, true, 4, 12220, {base + 0x2000, base + 0x3000}, base + 0x2000},
    // During the erase: it goes on at the page whose erase was not answered.
    {"DuringTheErase", opPageErase, 2, errc::linkLost, true, 2, 0, {base + 0x2000, base + 0x3000}, base},
    // An image of four whole pages: its last frame (16215..16383) ends with page 3, and nothing
    // after the image is erased.
    {"LastFrameOfWholePages",
     opWriteData,
     69,
     errc::linkLost,
     true,
     4,
     16215,
     {base + 0x3000},
     base + 0x3000,
     4 * otaPageSize},
};

class resumeAfterLoss : public ::testing::TestWithParam<lossCase> {};

TEST_P(resumeAfterLoss, GoesOnWhereTheAnswersStopped) {
  const lossCase& c = GetParam();
  ManualClock mc;
  ScopedClock use(mc);
  const std::vector<uint8_t> img = image(c.size);
  scannerModule module;  // one module, two links
  const auto quiet = [](const std::string&) {};
  std::vector<int> percents;
  const auto progress = [&](const otaProgress& p) { percents.push_back(p.percent); };
  const auto pause = [](Duration d) { clock().sleepFor(d); };
  otaPosition at;

  transportScript lossy;
  lossy.faults = {{c.lostAt, c.nth, makeError(c.code, "соединение с модулем потеряно"), c.delivered}};
  moduleTransport first(module, lossy);
  otaResult r = runOTA(first, img, {quiet, progress, pause}, at);
  ASSERT_FALSE(r.status);
  EXPECT_TRUE(r.flashTouched);
  EXPECT_TRUE(r.resumable);
  EXPECT_EQ(at.base, base);
  EXPECT_EQ(at.erased, c.erased);
  EXPECT_EQ(at.written, c.written);
  const size_t framesBefore = module.frames().size();
  const int percentBefore = percents.back();

  percents.clear();
  moduleTransport second(module);
  r = runOTA(second, img, {quiet, progress, pause, [] { return Status(fail("asked again")); }}, at);
  ASSERT_TRUE(r.status) << r.status.error().text;
  EXPECT_TRUE(module.flashEquals(img));
  const auto outcome = module.reboot();
  ASSERT_TRUE(outcome);
  EXPECT_TRUE(outcome->lengthMatched && outcome->checksumMatched);

  // The second link's frames: the queries, the erases, then the writes from writesFrom on.
  std::vector<std::vector<uint8_t>> frames = module.frames();
  frames.erase(frames.begin(), frames.begin() + std::ptrdiff_t(framesBefore));
  ASSERT_GE(frames.size(), 3u);
  EXPECT_EQ(frames[0][0], opNvdsType);
  EXPECT_EQ(frames[1][0], opGetStrBase);
  std::vector<uint32_t> erases;
  size_t i = 2;
  for (; i < frames.size() && frames[i][0] == opPageErase; ++i) erases.push_back(le32(frames[i], 3));
  EXPECT_EQ(erases, c.erasedAgain);
  ASSERT_LT(i, frames.size());
  ASSERT_EQ(frames[i][0], opWriteData);
  EXPECT_EQ(le32(frames[i], 3), c.writesFrom);
  // Progress goes back no further than the page the writes begin again with.
  if (c.lostAt == opWriteData) {
    const int floor = int((c.writesFrom - base) * 78 / c.size + 20);
    EXPECT_EQ(*std::min_element(percents.begin(), percents.end()), floor);
    EXPECT_LE(floor, percentBefore);
  } else {
    // Lost while erasing: the erase goes on, and so does its progress.
    EXPECT_GE(*std::min_element(percents.begin(), percents.end()), percentBefore);
  }
}

INSTANTIATE_TEST_SUITE_P(resume, resumeAfterLoss, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<lossCase>& i) { return std::string(i.param.name); });

// What no new link mends: a module that restarted (another flash base), or one that refused a
// frame; a loss before erasing began is no resumption either.
TEST(resumeAfterLoss, WhatDoesNotResume) {
  ManualClock mc;
  ScopedClock use(mc);
  const std::vector<uint8_t> img = image();
  const auto quiet = [](const std::string&) {};
  const auto progress = [](const otaProgress&) {};
  const auto pause = [](Duration d) { clock().sleepFor(d); };
  {
    scannerModule module;
    otaPosition at;
    transportScript lossy;
    lossy.faults = {{opWriteData, 5, makeError(errc::linkLost, "lost"), true}};
    moduleTransport first(module, lossy);
    ASSERT_TRUE(runOTA(first, img, {quiet, progress, pause}, at).resumable);
    scannerModule restarted(moduleConfig{.flashBase = base + 0x10000});
    moduleTransport second(restarted);
    const otaResult r = runOTA(second, img, {quiet, progress, pause}, at);
    ASSERT_FALSE(r.status);
    EXPECT_TRUE(r.flashTouched);
    EXPECT_FALSE(r.resumable);
    EXPECT_TRUE(r.restarted);
    EXPECT_EQ(r.status.error().text,
              "адрес Flash изменился: 0x00020000 вместо 0x00010000 — модуль перезапущен, продолжение невозможно");
    EXPECT_EQ(restarted.frames().size(), 2u) << "nothing erased in a module that restarted";
  }
  {
    scannerModule module;
    otaPosition at;
    transportScript refused;
    refused.faults = {{opWriteData, 5, makeError(errc::protocolError, "GATT: ошибка протокола (ProtocolError)")}};
    moduleTransport link(module, refused);
    const otaResult r = runOTA(link, img, {quiet, progress, pause}, at);
    EXPECT_TRUE(r.flashTouched);
    EXPECT_FALSE(r.resumable);
  }
  {
    scannerModule module;
    otaPosition at;
    transportScript lossy;
    lossy.faults = {{opGetStrBase, 0, makeError(errc::linkLost, "lost")}};
    moduleTransport link(module, lossy);
    const otaResult r = runOTA(link, img, {quiet, progress, pause}, at);
    EXPECT_FALSE(r.flashTouched);
    EXPECT_FALSE(r.resumable);
    EXPECT_FALSE(at.started);
  }
}

// REBOOT's write refused because the link went: every frame of the image was answered, and the
// module waits for REBOOT. A link failure after erasing began is resumed, and the new link has
// only REBOOT left to send.
TEST(resumeAfterLoss, ALinkLostAtREBOOTsWriteResumes) {
  ManualClock mc;
  ScopedClock use(mc);
  const std::vector<uint8_t> img = image();
  const auto quiet = [](const std::string&) {};
  const auto progress = [](const otaProgress&) {};
  const auto pause = [](Duration d) { clock().sleepFor(d); };
  scannerModule module;
  otaPosition at;
  transportScript lossy;
  lossy.faults = {{opReboot, 0, makeError(errc::unreachable, "GATT: устройство недоступно (Unreachable)")}};
  moduleTransport first(module, lossy);
  otaResult r = runOTA(first, img, {quiet, progress, pause}, at);
  ASSERT_FALSE(r.status);
  EXPECT_TRUE(r.flashTouched);
  EXPECT_TRUE(r.resumable);
  EXPECT_EQ(at.written, img.size());
  const size_t framesBefore = module.frames().size();
  moduleTransport second(module);
  r = runOTA(second, img, {quiet, progress, pause}, at);
  ASSERT_TRUE(r.status) << r.status.error().text;
  ASSERT_EQ(module.frames().size(), framesBefore + 3) << "NVDS_TYPE, GET_STR_BASE and REBOOT alone";
  EXPECT_EQ(module.frames().back()[0], opReboot);
  ASSERT_TRUE(module.reboot());
  EXPECT_TRUE(module.reboot()->lengthMatched && module.reboot()->checksumMatched);
}

// The pages a resumption erases again at the page boundaries: those the unanswered frame may reach
// (it may carry up to otaMaxPayload bytes), never one past the image's last byte.
TEST(resumeAfterLoss, PagesErasedAgainAtThePageBoundaries) {
  constexpr uint64_t whole = 4 * otaPageSize;
  const struct {
    uint64_t written, length, first, last;
  } edges[] = {
      {0, whole, 0, 0},
      {otaPageSize - otaMaxPayload, whole, 0, 0},      // a frame that ends with its page
      {otaPageSize - otaMaxPayload + 1, whole, 0, 1},  // a byte further: it may reach the next
      {otaPageSize, whole, 1, 1},                      // a frame that begins a page
      {whole - otaMaxPayload, whole, 3, 3},            // the image's last full frame
      {whole - 1, whole, 3, 3},                        // its last byte alone
      {whole - otaMaxPayload + 1, whole + 1, 3, 4},    // an image one byte into a fifth page
  };
  for (const auto& e : edges) {
    const rewritePages p = pagesToRewrite(e.written, e.length);
    EXPECT_EQ(p.first, e.first) << e.written << " of " << e.length;
    EXPECT_EQ(p.last, e.last) << e.written << " of " << e.length;
  }
}

// A link lost again while the resumption asks the module (NVDS_TYPE, GET_STR_BASE): nothing was
// erased on that link, but the first one erased: the update stays one of a touched flash and
// resumable, its position as the first link left it, and the next link completes it.
TEST(resumeAfterLoss, ALinkLostAgainWhileTheModuleIsAsked) {
  const struct {
    uint8_t op;
    errc code;
  } asked[] = {{opNvdsType, errc::linkLost}, {opGetStrBase, errc::unreachable}};
  for (const auto& a : asked) {
    SCOPED_TRACE(int(a.op));
    ManualClock mc;
    ScopedClock use(mc);
    const std::vector<uint8_t> img = image();
    const auto quiet = [](const std::string&) {};
    const auto progress = [](const otaProgress&) {};
    const auto pause = [](Duration d) { clock().sleepFor(d); };
    scannerModule module;
    otaPosition at;
    transportScript lossy;
    lossy.faults = {{opWriteData, 20, makeError(errc::linkLost, "lost"), true}};
    moduleTransport first(module, lossy);
    ASSERT_TRUE(runOTA(first, img, {quiet, progress, pause}, at).resumable);
    const otaPosition left = at;

    transportScript again;
    again.faults = {{a.op, 0, makeError(a.code, "lost again")}};
    moduleTransport second(module, again);
    otaResult r = runOTA(second, img, {quiet, progress, pause}, at);
    ASSERT_FALSE(r.status);
    EXPECT_EQ(r.status.error().code, a.code);
    EXPECT_TRUE(r.flashTouched);
    EXPECT_TRUE(r.resumable);
    EXPECT_FALSE(r.queried);
    EXPECT_FALSE(r.unanswered);
    EXPECT_EQ(at.base, left.base);
    EXPECT_EQ(at.erased, left.erased);
    EXPECT_EQ(at.written, left.written);

    moduleTransport third(module);
    r = runOTA(third, img, {quiet, progress, pause}, at);
    ASSERT_TRUE(r.status) << r.status.error().text;
    EXPECT_TRUE(module.flashEquals(img));
    ASSERT_TRUE(module.reboot());
    EXPECT_TRUE(module.reboot()->lengthMatched && module.reboot()->checksumMatched);
  }
}

// A link that says it is down when REBOOT is due: a write without response would be queued to
// nothing. Every frame of the image was answered; the update resumes as after any other loss, and
// the new link has only REBOOT left to send.
TEST(resumeAfterLoss, ALinkFoundDownBeforeREBOOTResumes) {
  struct down final : otaTransport {
    explicit down(otaTransport& t) : t(t) {}
    Result<int> Payload() override { return t.Payload(); }
    Result<std::vector<uint8_t>> Request(std::span<const uint8_t> f, std::string_view l, Duration d) override {
      return t.Request(f, l, d);
    }
    Status Write(std::span<const uint8_t> f, std::string_view l, Duration d) override { return t.Write(f, l, d); }
    std::optional<bool> Connected() override { return false; }
    otaTransport& t;
  };
  ManualClock mc;
  ScopedClock use(mc);
  const std::vector<uint8_t> img = image();
  const auto quiet = [](const std::string&) {};
  const auto progress = [](const otaProgress&) {};
  const auto pause = [](Duration d) { clock().sleepFor(d); };
  scannerModule module;
  otaPosition at;
  moduleTransport carried(module);
  down first(carried);
  otaResult r = runOTA(first, img, {quiet, progress, pause}, at);
  ASSERT_FALSE(r.status);
  EXPECT_EQ(r.status.error().code, errc::linkLost);
  EXPECT_TRUE(r.flashTouched);
  EXPECT_TRUE(r.resumable);
  EXPECT_EQ(at.written, img.size());
  EXPECT_EQ(module.frames().back()[0], opWriteData) << "no REBOOT went to a link that is down";
  const size_t framesBefore = module.frames().size();
  moduleTransport second(module);
  r = runOTA(second, img, {quiet, progress, pause}, at);
  ASSERT_TRUE(r.status) << r.status.error().text;
  ASSERT_EQ(module.frames().size(), framesBefore + 3) << "NVDS_TYPE, GET_STR_BASE and REBOOT alone";
  EXPECT_EQ(module.frames().back()[0], opReboot);
  ASSERT_TRUE(module.reboot());
  EXPECT_TRUE(module.reboot()->lengthMatched && module.reboot()->checksumMatched);
}

}  // namespace
}  // namespace tavo
