// The update's facts as the operator reads them: every kind of fact, and every stage of the
// progress line, against the text the window and the command line have always shown.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/error.h"
#include "update/texts.h"

namespace tavo {
namespace {

constexpr uint64_t scanner = 0xC8478C1A2B3C;

TEST(updateTexts, ProgressLine) {
  struct {
    otaProgress p;
    std::string text;
  } rows[] = {
      {{.stage = updateStage::prepare}, "Подготовка"},
      {{.stage = updateStage::connect, .attempt = 1}, "Подключение BLE (1/3)"},
      {{.stage = updateStage::connect, .attempt = 3}, "Подключение BLE (3/3)"},
      {{.stage = updateStage::connectUncached}, "Подключение BLE (без кэша)"},
      {{.stage = updateStage::erase, .percent = 13}, "Стирание Flash"},
      {{.stage = updateStage::write, .percent = 20}, "Запись прошивки"},
      {{.stage = updateStage::write, .percent = 98, .written = 12288, .total = 12288},
       "Запись прошивки: 12288 / 12288 байт"},
      {{.stage = updateStage::write, .written = 0, .total = 1}, "Запись прошивки: 0 / 1 байт"},
      {{.stage = updateStage::reboot, .percent = 98}, "Перезагрузка"},
      {{.stage = updateStage::rebootSent, .percent = 100}, "Команда REBOOT отправлена"},
      {{.stage = updateStage::linkLost, .percent = 34, .secondsLeft = 57, .address = scanner},
       "Связь потеряна, ожидание сканера: ещё 57 с. Не выключайте сканер!"},
      {{.stage = updateStage::reconnect, .percent = 34, .attempt = 2},
       "Повторное подключение (2/3). Не выключайте сканер!"},
  };
  for (const auto& r : rows) EXPECT_EQ(progressText(r.p), r.text) << r.text;
}

TEST(updateTexts, LogLines) {
  Sha256Digest digest{};
  for (size_t i = 0; i < digest.size(); ++i) digest[i] = uint8_t(i * 9);
  struct {
    updateFact f;
    std::optional<std::string> line;
  } rows[] = {
      {fact::line{"NVDS_TYPE: запрос параметров модуля"}, "NVDS_TYPE: запрос параметров модуля"},
      {otaProgress{.stage = updateStage::erase}, std::nullopt},
      {fact::image{digest}, "BIN SHA-256: 0009121b242d363f48515a636c757e879099a2abb4bdc6cfd8e1eaf3fc050e17"},
      {fact::attempt{.n = 2, .address = scanner, .addressType = 1},
       "Connect C8:47:8C:1A:2B:3C (address type 1), attempt 2/3"},
      {fact::attempt{.n = 1, .resumption = true, .address = scanner, .addressType = 0},
       "Connect C8:47:8C:1A:2B:3C (address type 0), attempt 1/3"},
      {fact::attempt{.n = 0, .uncached = true, .address = scanner, .addressType = 1},
       "Connect C8:47:8C:1A:2B:3C (address type 1), без кэша GATT"},
      {fact::attemptFailed{makeError(errc::timedOut, "BLE device: тайм-аут Windows BLE (20s)")},
       "Connect failed: BLE device: тайм-аут Windows BLE (20s)"},
      {fact::linkReady{}, "OTA service найден, TX/RX и NOTIFY готовы."},
      {fact::linkReady{.resumption = true}, "OTA service найден, TX/RX и NOTIFY готовы."},
      {fact::linkLost{.flashAddress = 0x00010A19, .written = 2585, .total = 5000, .resume = 1, .of = 3},
       "Связь потеряна на 0x00010A19 (2585/5000 байт); повторное подключение (1/3)"},
      {fact::resumesExhausted{4}, "Связь потеряна в 4-й раз: повторные подключения исчерпаны"},
      {fact::resumed{.resume = 1, .from = 4096}, std::nullopt},
      {fact::rebootWatched{.confirmed = true, .after = 3900ms},
       "REBOOT: перезапуск подтверждён отключением модуля (через 3.9s)"},
      {fact::rebootWatched{.confirmed = false, .after = 10s},
       "REBOOT: перезапуск не подтверждён отключением: модуль на связи 10s после команды"},
      {linkMTU{.mtu = 247, .writeLimit = 244, .payload = 235}, "ATT MTU: 247; GATT write limit: 244; payload: 235"},
      {linkParameters{.intervalMs = 30, .latency = 0, .timeoutMs = 4000, .phyTx = "1M", .phyRx = "2M"},
       "WinRT: ConnectionParameters interval=30.00 ms, latency=0, timeout=4000 ms; PHY TX/RX 1M / 2M"},
      {linkParameters{.intervalMs = 15, .latency = 0, .timeoutMs = 2000, .phyTx = "1M", .phyRx = "1M", .changed = true},
       "WinRT: ConnectionParametersChanged interval=15.00 ms, latency=0, timeout=2000 ms; PHY TX/RX 1M / 1M"},
      {linkParameters{.intervalMs = 7.5, .latency = 4, .timeoutMs = 720, .phyError = "HRESULT 0x80004002"},
       "WinRT: ConnectionParameters interval=7.50 ms, latency=4, timeout=720 ms; PHY: HRESULT 0x80004002"},
      {linkName{.name = "TAVO S"}, "WinRT: BluetoothLEDevice.Name=TAVO S"},
      {linkName{.name = "TAVO S", .source = linkSource::bluez}, "BlueZ: Device1.Name=TAVO S"},
  };
  for (const auto& r : rows) EXPECT_EQ(factLine(r.f), r.line) << (r.line ? *r.line : "(none)");
}

TEST(updateTexts, TheLineOfAResumedUpdate) {
  EXPECT_EQ(resumesLine(0, 0), std::nullopt) << "a clean update says nothing more";
  EXPECT_EQ(resumesLine(1, 1),
            "Связь с модулем терялась во время обновления: 1 раз(а); продолжено после повторного подключения: 1.");
  EXPECT_EQ(resumesLine(4, 3),
            "Связь с модулем терялась во время обновления: 4 раз(а); продолжено после повторного подключения: 3.");
}

}  // namespace
}  // namespace tavo
