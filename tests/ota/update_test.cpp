#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/mman.h>
#endif

#include "base/clock.h"
#include "base/format.h"
#include "ota/checksum.h"
#include "ota/frames.h"
#include "ota/update.h"
#include "sim/module/module.h"
#include "sim/module/transport.h"
#include "update/texts.h"

namespace tavo {
namespace {

std::vector<uint8_t> randomImage(size_t n, uint32_t seed = 7) {
  std::mt19937 g(seed);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = uint8_t(g());
  return v;
}

uint32_t le32(const std::vector<uint8_t>& f, size_t at) {
  return uint32_t(f[at]) | uint32_t(f[at + 1]) << 8 | uint32_t(f[at + 2]) << 16 | uint32_t(f[at + 3]) << 24;
}

// One update against the simulated module on a manual clock, with everything it reported.
struct Update {
  ManualClock mc;
  ScopedClock use{mc};
  moduleConfig cfg;
  transportScript script;
  std::function<Status()> preflight;
  std::vector<std::string> logs;
  std::vector<std::pair<std::string, int>> progress;
  std::vector<Duration> pauses;
  std::unique_ptr<scannerModule> module;
  std::unique_ptr<moduleTransport> link;

  otaResult go(std::span<const uint8_t> image) {
    module = std::make_unique<scannerModule>(cfg);
    link = std::make_unique<moduleTransport>(*module, script);
    return runOTA(*link, image,
                  {.log = [&](const std::string& l) { logs.push_back(l); },
                   .progress = [&](const otaProgress& p) { progress.emplace_back(progressText(p), p.percent); },
                   .pause =
                       [&](Duration d) {
                         pauses.push_back(d);
                         clock().sleepFor(d);
                       },
                   .preflight = preflight});
  }
  std::vector<std::vector<uint8_t>> sent(uint8_t op) {
    std::vector<std::vector<uint8_t>> out;
    for (auto& f : module->frames())
      if (!f.empty() && f[0] == op) out.push_back(f);
    return out;
  }
};

TEST(RunOTA, OneByteImageEndToEnd) {
  Update r;
  const std::vector<uint8_t> image{0x5A};
  otaResult res = r.go(image);
  ASSERT_TRUE(res.status) << res.status.error().text;
  EXPECT_TRUE(res.flashTouched);
  EXPECT_EQ(r.logs, (std::vector<std::string>{
                        "NVDS_TYPE: запрос параметров модуля",
                        "NVDS: 01 02 03 04",
                        "CRC32 (TAVO): 0x00000000",
                        "GET_STR_BASE: запрос адреса Flash",
                        "Flash base: 0x00010000; pages: 1; payload: 235",
                        "Стирание Flash. Не выключайте сканер.",
                        "Стирание завершено. Запись прошивки.",
                        "Все блоки переданы; отправка REBOOT.",
                        "OTA: передача завершена. Проверьте запуск модуля и версию прошивки (чтение версии не "
                        "предусмотрено исходным протоколом).",
                    }));
  EXPECT_EQ(r.progress, (std::vector<std::pair<std::string, int>>{
                            {"Подготовка", 0},
                            {"Стирание Flash", 0},
                            {"Стирание Flash", 20},
                            {"Запись прошивки", 20},
                            {"Запись прошивки: 1 / 1 байт", 98},
                            {"Перезагрузка", 98},
                            {"Команда REBOOT отправлена", 100},
                        }));
  EXPECT_EQ(r.pauses, (std::vector<Duration>{20ms, 5ms, 150ms}));
  auto frames = r.module->frames();
  ASSERT_EQ(frames.size(), 5u);
  EXPECT_EQ(frames[0], std::vector<uint8_t>(nvdsTypeFrame.begin(), nvdsTypeFrame.end()));
  EXPECT_EQ(frames[1], std::vector<uint8_t>(getStrBaseFrame.begin(), getStrBaseFrame.end()));
  EXPECT_EQ(frames[2], pageEraseFrame(0x00010000));
  EXPECT_EQ(frames[3], writeDataFrame(0x00010000, image));
  EXPECT_EQ(frames[4], rebootFrame(1, 0));
  EXPECT_TRUE(r.module->flashEquals(image));
  ASSERT_TRUE(r.module->reboot());
  EXPECT_TRUE(r.module->reboot()->checksumMatched);
  EXPECT_TRUE(r.module->reboot()->lengthMatched);
  EXPECT_TRUE(r.module->errors().empty());
}

TEST(RunOTA, SizesChecksumsAndPages) {
  struct Case {
    size_t size;
    int pages;
  } cases[] = {{256, 1}, {257, 1}, {4096, 1}, {4097, 2}, {3 * 4096, 3}, {100000, 25}};
  for (auto c : cases) {
    Update r;
    auto image = randomImage(c.size, uint32_t(c.size));
    otaResult res = r.go(image);
    ASSERT_TRUE(res.status) << c.size << ": " << res.status.error().text;
    const uint32_t want = c.size > 256 ? checksum(std::span(image).subspan(256)) : 0;
    if (c.size == 256) {
      EXPECT_EQ(want, 0u);
    }
    if (c.size == 257) {
      const uint8_t last[] = {image[256]};
      EXPECT_EQ(want, checksum(last));
    }
    EXPECT_EQ(r.logs[2], fmt("CRC32 (TAVO): 0x%08X", want)) << c.size;
    EXPECT_EQ(r.logs[4], fmt("Flash base: 0x00010000; pages: %d; payload: 235", c.pages)) << c.size;
    EXPECT_EQ(int(r.sent(opPageErase).size()), c.pages) << c.size;
    EXPECT_EQ(r.sent(opReboot).at(0), rebootFrame(uint32_t(c.size), want)) << c.size;
    EXPECT_TRUE(r.module->flashEquals(image)) << c.size;
    EXPECT_TRUE(r.module->reboot()->checksumMatched) << c.size;
    EXPECT_TRUE(r.module->reboot()->lengthMatched) << c.size;
    EXPECT_TRUE(r.module->errors().empty()) << c.size;
    EXPECT_EQ(r.progress[r.progress.size() - 3].second, 98) << c.size;
  }
}

TEST(RunOTA, EraseProgressThreePages) {
  Update r;
  ASSERT_TRUE(r.go(randomImage(8193)).status);
  std::vector<int> erase;
  for (auto& [s, p] : r.progress)
    if (s == "Стирание Flash") erase.push_back(p);
  EXPECT_EQ(erase, (std::vector<int>{0, 6, 13, 20}));
  auto pages = r.sent(opPageErase);
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(le32(pages[1], 3), 0x00011000u);
  EXPECT_EQ(le32(pages[2], 3), 0x00012000u);
}

TEST(RunOTA, TopOfAddressSpace) {
  Update ok4096;
  ok4096.cfg.flashBase = 0xFFFFF000;
  auto image = randomImage(4096);
  otaResult res = ok4096.go(image);
  ASSERT_TRUE(res.status) << res.status.error().text;
  EXPECT_EQ(ok4096.sent(opPageErase).at(0), pageEraseFrame(0xFFFFF000));
  EXPECT_TRUE(ok4096.module->flashEquals(image));
}

TEST(RunOTA, BlockAddressesFollowPayload) {
  Update r;
  r.script.payloads = {200};
  auto image = randomImage(1000);
  ASSERT_TRUE(r.go(image).status);
  std::vector<uint32_t> addresses;
  for (auto& f : r.sent(opWriteData)) {
    addresses.push_back(le32(f, 3));
    EXPECT_EQ(f.size(), 209u);
  }
  EXPECT_EQ(addresses, (std::vector<uint32_t>{0x00010000, 0x000100C8, 0x00010190, 0x00010258, 0x00010320}));
  EXPECT_EQ(r.link->payloadCalls(), 6);  // once before erasing, once per block
  EXPECT_TRUE(r.module->flashEquals(image));
}

TEST(RunOTA, PayloadDropTakesEffectAtNextBlock) {
  Update r;
  r.script.payloads = {235, 235, 100};
  auto image = randomImage(600);
  ASSERT_TRUE(r.go(image).status);
  std::vector<size_t> sizes;
  for (auto& f : r.sent(opWriteData)) sizes.push_back(f.size() - 9);
  EXPECT_EQ(sizes, (std::vector<size_t>{235, 100, 100, 100, 65}));
  EXPECT_EQ(r.progress[4], (std::pair<std::string, int>{"Запись прошивки: 235 / 600 байт", 235 * 78 / 600 + 20}));
  EXPECT_TRUE(r.module->flashEquals(image));
}

// Two bytes a block make WRITE_DATA frames as long as REBOOT: the smallest link the update runs on.
TEST(RunOTA, SmallestPayloadCarriesEveryFrame) {
  Update r;
  r.script.payloads = {2};
  auto image = randomImage(7);
  otaResult res = r.go(image);
  ASSERT_TRUE(res.status) << res.status.error().text;
  size_t longest = 0;
  for (auto& f : r.module->frames()) longest = std::max(longest, f.size());
  EXPECT_EQ(longest, 11u);
  EXPECT_EQ(r.sent(opWriteData).size(), 4u);
  EXPECT_TRUE(r.module->flashEquals(image));
  ASSERT_TRUE(r.module->reboot());
  EXPECT_TRUE(r.module->reboot()->checksumMatched);
}

TEST(RunOTA, LongBaseAnswerUsesBytesFourToSeven) {
  Update r;
  r.cfg.flashBase = 0x00230000;
  r.cfg.baseHead = {0xDE, 0xAD, 0xBE, 0xEF};
  r.cfg.baseTail = {0x11, 0x22, 0x33, 0x44};
  auto image = randomImage(300);
  ASSERT_TRUE(r.go(image).status);
  EXPECT_EQ(r.logs[4], "Flash base: 0x00230000; pages: 1; payload: 235");
  EXPECT_TRUE(r.module->flashEquals(image));
}

TEST(RunOTA, PreflightRunsOnceAfterEveryCheckBeforeErasing) {
  Update r;
  int calls = 0;
  r.preflight = [&] {
    ++calls;
    EXPECT_EQ(r.link->payloadCalls(), 1);
    EXPECT_EQ(r.module->erasedPages(), 0);
    EXPECT_EQ(r.logs.back(), "Flash base: 0x00010000; pages: 1; payload: 235");
    return ok();
  };
  ASSERT_TRUE(r.go(randomImage(10)).status);
  EXPECT_EQ(calls, 1);
}

TEST(RunOTA, LateAnswerWithinLimitIsTaken) {
  Update r;
  r.cfg.faults = {{opNvdsType, 0, answerFault::late, 4900ms}};
  TimePoint start = r.mc.now();
  ASSERT_TRUE(r.go(randomImage(10)).status);
  EXPECT_GE(r.mc.now() - start, 4900ms);
}

// Every way the procedure fails, with its text and whether the flash may have been touched.
TEST(RunOTA, FailureRows) {
  const Error linkDown = makeError("BLE: ссылка потеряна");
  const std::string rebootTooLong =
      "недопустимый payload: 1: кадр REBOOT (11 байт) длиннее предела записи канала (10 байт)";
  struct Case {
    const char* name;
    size_t size;
    std::function<void(Update&)> setup;
    std::string text;
    bool touched;
    bool wrapsLinkError;
  };
  const Case cases[] = {
      {"empty image", 0, nullptr, "недопустимый размер BIN", false, false},
      {"NVDS transport error", 1000,
       [&](Update& r) {
         r.script.faults = {{opNvdsType, 0, linkDown}};
       },
       linkDown.text, false, false},
      {"NVDS no answer", 1000,
       [](Update& r) {
         r.cfg.faults = {{opNvdsType, 0, answerFault::noAnswer}};
       },
       "NVDS_TYPE: тайм-аут NOTIFY (5s)", false, false},
      {"NVDS late beyond 5s", 1000,
       [](Update& r) {
         r.cfg.faults = {{opNvdsType, 0, answerFault::late, 5001ms}};
       },
       "NVDS_TYPE: тайм-аут NOTIFY (5s)", false, false},
      {"NVDS empty answer", 1000,
       [](Update& r) {
         r.cfg.faults = {{opNvdsType, 0, answerFault::empty}};
       },
       "пустой ответ NVDS_TYPE", false, false},
      {"GET_STR_BASE transport error", 1000,
       [&](Update& r) {
         r.script.faults = {{opGetStrBase, 0, linkDown}};
       },
       linkDown.text, false, false},
      {"GET_STR_BASE 7 bytes", 1000,
       [](Update& r) {
         r.cfg.faults = {{opGetStrBase, 0, answerFault::shortAnswer, {}, 7}};
       },
       "GET_STR_BASE: короткий ответ (7 байт)", false, false},
      {"GET_STR_BASE empty", 1000,
       [](Update& r) {
         r.cfg.faults = {{opGetStrBase, 0, answerFault::empty}};
       },
       "GET_STR_BASE: короткий ответ (0 байт)", false, false},
      {"address overflow", 4097, [](Update& r) { r.cfg.flashBase = 0xFFFFF000; },
       "переполнение адреса Flash: 0xFFFFF000", false, false},
      {"Payload error before erasing", 1000, [&](Update& r) { r.script.payloads = {std::unexpected(linkDown)}; },
       linkDown.text, false, false},
      {"payload 236 before erasing", 1000, [](Update& r) { r.script.payloads = {236}; }, "недопустимый payload: 236",
       false, false},
      {"payload 0 before erasing", 1000, [](Update& r) { r.script.payloads = {0}; }, "недопустимый payload: 0", false,
       false},
      {"payload -1 before erasing", 1000, [](Update& r) { r.script.payloads = {-1}; }, "недопустимый payload: -1",
       false, false},
      // A WRITE_DATA frame of 1 byte is 10 bytes long: a link that carries no more cannot send REBOOT.
      {"payload 1 before erasing", 1000, [](Update& r) { r.script.payloads = {1}; }, rebootTooLong, false, false},
      {"preflight refuses", 1000,
       [](Update& r) { r.preflight = [] { return fail("тайм-аут подготовки OTA: стирание Flash отменено"); }; },
       "тайм-аут подготовки OTA: стирание Flash отменено", false, false},
      {"first PAGE_ERASE error", 1000,
       [&](Update& r) {
         r.script.faults = {{opPageErase, 0, linkDown}};
       },
       "стирание 0x00010000: BLE: ссылка потеряна", true, true},
      {"second PAGE_ERASE no answer", 5000,
       [](Update& r) {
         r.cfg.faults = {{opPageErase, 1, answerFault::noAnswer}};
       },
       "стирание 0x00011000: PAGE_ERASE: тайм-аут NOTIFY (10s)", true, false},
      {"Payload error while writing", 1000,
       [&](Update& r) {
         r.script.payloads = {235, 235, std::unexpected(linkDown)};
       },
       linkDown.text, true, false},
      {"payload 236 while writing", 1000,
       [](Update& r) {
         r.script.payloads = {235, 235, 236};
       },
       "недопустимый payload: 236", true, false},
      {"payload 0 while writing", 1000,
       [](Update& r) {
         r.script.payloads = {235, 0};
       },
       "недопустимый payload: 0", true, false},
      {"payload 1 while writing", 1000,
       [](Update& r) {
         r.script.payloads = {235, 235, 1};
       },
       rebootTooLong, true, false},
      {"WRITE_DATA error", 1000,
       [&](Update& r) {
         r.script.faults = {{opWriteData, 1, linkDown}};
       },
       "запись 0x000100EB (235/1000): BLE: ссылка потеряна", true, true},
      {"WRITE_DATA late beyond 10s", 1000,
       [](Update& r) {
         r.cfg.faults = {{opWriteData, 0, answerFault::late, 10001ms}};
       },
       "запись 0x00010000 (0/1000): WRITE_DATA: тайм-аут NOTIFY (10s)", true, false},
      {"REBOOT write error", 1000,
       [&](Update& r) {
         r.script.faults = {{opReboot, 0, linkDown}};
       },
       "результат REBOOT не подтвержден: BLE: ссылка потеряна", true, true},
  };
  for (const auto& c : cases) {
    Update r;
    if (c.setup) c.setup(r);
    otaResult res = r.go(randomImage(c.size));
    ASSERT_FALSE(res.status) << c.name;
    EXPECT_EQ(res.status.error().text, c.text) << c.name;
    EXPECT_EQ(res.flashTouched, c.touched) << c.name;
    if (!c.touched) {
      EXPECT_TRUE(r.sent(opPageErase).empty()) << c.name;
    }
    if (c.text == linkDown.text) {
      EXPECT_FALSE(res.status.error().cause) << c.name << ": returned unchanged, not wrapped";
    }
    if (c.wrapsLinkError) {
      ASSERT_TRUE(res.status.error().cause) << c.name;
      EXPECT_EQ(*res.status.error().cause, linkDown) << c.name;
    }
    EXPECT_FALSE(r.module->reboot()) << c.name;
    if (c.size == 0) {
      EXPECT_TRUE(r.logs.empty());
      EXPECT_TRUE(r.progress.empty());
      EXPECT_TRUE(r.module->frames().empty());
    }
  }
}

TEST(RunOTA, PayloadOutOfRangeLogsNothingAboutFlash) {
  Update r;
  r.script.payloads = {236};
  ASSERT_FALSE(r.go(randomImage(100)).status);
  EXPECT_EQ(r.logs.back(), "GET_STR_BASE: запрос адреса Flash");
}

#ifndef _WIN32
// An image longer than the REBOOT frame's u32 length can carry: refused before anything is sent.
TEST(RunOTA, ImageBeyondFourGiB) {
  const size_t n = (size_t(1) << 32) + 1;
  void* p = mmap(nullptr, n, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(p, MAP_FAILED);
  Update r;
  otaResult res = r.go(std::span(static_cast<const uint8_t*>(p), n));
  munmap(p, n);
  ASSERT_FALSE(res.status);
  EXPECT_EQ(res.status.error().text, "недопустимый размер BIN");
  EXPECT_FALSE(res.flashTouched);
  EXPECT_TRUE(r.module->frames().empty());
  EXPECT_TRUE(r.logs.empty());
}
#endif

}  // namespace
}  // namespace tavo
