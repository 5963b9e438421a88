// Every failure an update can meet on its way, each a fault of the catalogue injected into the
// simulated world where Windows or the module would show it, each checked for the exact error
// text, whether flash may have been touched, the records posted to the UI, the simulated time it
// took and what the platform still holds afterwards.

#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <system_error>

#include "base/format.h"
#include "base/sha.h"
#include "base/text.h"
#include "matrices.h"
#include "ota/update.h"
#include "sim/world/faults.h"
#include "support/update.h"

namespace tavo::test {
namespace {

struct row {
  const char* name;
  std::vector<std::string> faults;
  binChange bin = binChange::none;
  // Expected:
  std::string error;  // "" for success; %s stands for the BIN file's path
  bool touched;
  Duration within;  // the run ends in at most this much simulated time (from the start)
  Duration atLeast{};
  int alarms = 0;
  int attempts = 1;
  const char* logged = "";  // a line the event log must hold
};
// The case as a test listing names it.
void PrintTo(const row& p, std::ostream* os) { *os << p.name; }

row fault(const char* name, std::string error, bool touched, Duration within, Duration atLeast = {}, int alarms = 0,
          int attempts = 1, const char* logged = "") {
  return {name, {name}, binChange::none, std::move(error), touched, within, atLeast, alarms, attempts, logged};
}
row file(const char* name, binChange c, std::string error, bool touched, Duration within, int attempts) {
  return {name, {}, c, std::move(error), touched, within, {}, 0, attempts};
}
row named(const char* name, row r) {
  r.name = name;
  return r;
}

const std::string noOTAService =
    fmt("OTA service 02f00000-0000-0000-0000-00000000fe00 не найден (всего GATT services: %d)",
        sim::scannerServices().size() - 1);
// An open link costs the 100 ms pause after subscribing and the 150 ms pause before the service
// is closed; everything else of the link answers at once, the module after 2 ms.
constexpr Duration link = 250ms;

// Image 5000 bytes, flash base 0x00010000, MTU 247 (235 bytes a frame): 2 pages, 22 data frames;
// the fifth data frame (nth 4) starts at offset 940, address 0x000103AC. A clean run takes about
// 0.35 s.
const row rows[] = {
    named("Success", {"",
                      {},
                      binChange::none,
                      "",
                      true,
                      1s,
                      {},
                      0,
                      1,
                      "REBOOT: перезапуск подтверждён отключением модуля (через 0s)"}),
    named("StaleNotificationsAreDiscarded", fault("stale-notifications", "", true, 1s)),
    named("PayloadChangesMidWrite",
          fault("mtu-falls-mid-write", "", true, 4s, {}, 0, 1, "ATT MTU: 23; GATT write limit: 20; payload: 11")),
    file("FileRewrittenWithTheSameSizeIsSentAsItIsNow", binChange::rewritten, "", true, 1s, 1),
    named("SmallestMtuThatCarriesReboot",
          fault("mtu-14", "", true, 30s, {}, 0, 1, "ATT MTU: 14; GATT write limit: 11; payload: 2")),

    // Before the first erase: nothing touched.
    file("FileResized", binChange::resized, "BIN изменился или имеет неверный размер. Выберите его заново", false,
         100ms, 0),
    file("FileRemoved", binChange::removed, "open %s: " + std::generic_category().message(ENOENT), false, 100ms, 0),
    // Unanswered through the cached handles and again after the uncached reconnect.
    named("NvdsNoAnswer", fault("nvds-no-answer", "NVDS_TYPE: тайм-аут NOTIFY (5s)", false, 10s + 100ms + 2 * link, 10s,
                                0, 1, "Connect C8:47:8C:1A:2B:3C (address type 1), без кэша GATT")),
    // The first attempt fails; the second, the uncached one, opens and NVDS_TYPE goes unanswered: that
    // link read the characteristics uncached already, so no further connection is made.
    {"NvdsNoAnswerOnTheUncachedAttempt",
     {"services-unreachable-once", "nvds-no-answer"},
     binChange::none,
     "NVDS_TYPE: тайм-аут NOTIFY (5s)",
     false,
     6s + 100ms + link,
     6s,
     0,
     2,
     "Connect C8:47:8C:1A:2B:3C (address type 1), attempt 2/3"},
    named("NvdsEmptyNotification", fault("nvds-empty", "NVDS_TYPE: пустой NOTIFY", false, 100ms + link)),
    named("BaseLateAnswer", fault("base-late", "GET_STR_BASE: тайм-аут NOTIFY (5s)", false, 5s + 100ms + link, 5s)),
    named("BaseShortAnswer", fault("base-short", "GET_STR_BASE: короткий ответ (7 байт)", false, 100ms + link)),
    named("FlashBeyondAddressSpace",
          fault("flash-at-top", "переполнение адреса Flash: 0xFFFFF000", false, 100ms + link)),
    named("MtuReadFails", fault("mtu-read-fails", "WinRT slot 10: HRESULT 0x80070490", false, 100ms + link)),
    named("MtuTooSmall", fault("mtu-too-small", "недопустимый ATT MTU 12", false, 100ms + link)),
    // MTU 13 leaves a write limit of 10 bytes: every block fits, REBOOT (11 bytes) would not.
    named("MtuTooSmallForReboot",
          fault("mtu-13", "недопустимый payload: 1: кадр REBOOT (11 байт) длиннее предела записи канала (10 байт)",
                false, 100ms + link, {}, 0, 1, "ATT MTU: 13; GATT write limit: 10; payload: 1")),
    named("NvdsWriteFails",
          fault("nvds-write-fails", "NVDS_TYPE: WinRT slot 11: HRESULT 0x8000000E", false, 100ms + link)),
    // Windows before 1703 has only the write without a result (IGattCharacteristic slot 17).
    {"NvdsWriteFailsWithoutGattResults",
     {"no-characteristic3", "nvds-write-fails"},
     binChange::none,
     "NVDS_TYPE: WinRT slot 17: HRESULT 0x8000000E",
     false,
     100ms + link},
    named("ConnectFailsThreeTimes",
          fault("lookup-never-completes", "BLE device: тайм-аут Windows BLE (20s)", false, 62s + 100ms, 62s, 0, 3,
                "Connect failed: BLE device: тайм-аут Windows BLE (20s)")),
    named("AlarmWhileConnectingThenFails",
          fault("lookup-hangs-then-fails", "подключение отменено по тайм-ауту", false, 41s + 100ms, 41s, 1, 1)),
    named("AlarmWhileConnectingThenOpens",
          fault("lookup-hangs-then-opens", "подключение отменено по тайм-ауту", false, 40s + 100ms + link, 40s, 1, 1)),
    named("ConnectNeverReturns", fault("lookup-never-returns", "подключение отменено по тайм-ауту", false, 37s, {}, 1)),
    named("MtuReadHangsPastTheLimit", fault("mtu-read-hangs", "тайм-аут подготовки OTA: стирание Flash отменено", false,
                                            40s + 100ms + link, 40s, 1)),
    named("MtuReadNeverReturns",
          fault("mtu-read-never-returns", "тайм-аут подготовки OTA: стирание Flash отменено", false, 37s, {}, 1)),

    // From the first erase on: flash may have changed.
    named("EraseNoAnswer", fault("erase-no-answer", "стирание 0x00011000: PAGE_ERASE: тайм-аут NOTIFY (10s)", true,
                                 10s + 200ms + link, 10s)),
    named("NotificationFlood",
          fault("notification-flood", "стирание 0x00011000: переполнение очереди BLE уведомлений", true, 200ms + link)),
    named("EraseWriteFails",
          fault("erase-write-fails", "стирание 0x00010000: PAGE_ERASE: WinRT slot 11: HRESULT 0x8000000E", true,
                200ms + link)),
    named("NotificationsStopMidWrite",
          fault("data-no-answer", "запись 0x000103AC (940/5000): WRITE_DATA: тайм-аут NOTIFY (10s)", true,
                10s + 300ms + link, 10s)),
    named("DisconnectMidWrite",
          fault("data-unreachable", "запись 0x000103AC (940/5000): GATT: устройство недоступно (Unreachable)", true,
                300ms + link)),
    named("ProtocolErrorMidWrite",
          fault("data-protocol-error", "запись 0x000103AC (940/5000): GATT: ошибка протокола (ProtocolError)", true,
                300ms + link)),
    // Windows' GattWriteResult names the ATT error; without IGattCharacteristic3 the status alone.
    named("InsufficientEncryptionMidWrite",
          fault("data-insufficient-encryption",
                "запись 0x000103AC (940/5000): GATT: ошибка протокола (ProtocolError, 0x0F Insufficient Encryption)",
                true, 300ms + link)),
    {"InsufficientEncryptionWithoutGattResults",
     {"no-characteristic3", "data-insufficient-encryption"},
     binChange::none,
     "запись 0x000103AC (940/5000): GATT: ошибка протокола (ProtocolError)",
     true,
     300ms + link},
    named("AccessDeniedMidWrite",
          fault("data-access-denied", "запись 0x000103AC (940/5000): GATT: доступ запрещен (AccessDenied)", true,
                300ms + link)),
    named("UnknownGattStatus",
          fault("data-unknown-status", "запись 0x000103AC (940/5000): GATT status 4", true, 300ms + link)),
    named("LinkClosedUnderTheHandler",
          fault("notify-value-fails", "запись 0x000103AC (940/5000): WinRT slot 6: HRESULT 0x80000013", true,
                300ms + link)),
    named("NotificationWithoutBuffer",
          fault("notify-null-buffer", "запись 0x000103AC (940/5000): пустой буфер NOTIFY", true, 300ms + link)),
    named(
        "NotificationBufferTooLong",
        fault("notify-length-lies", "запись 0x000103AC (940/5000): недопустимая длина BLE buffer", true, 300ms + link)),
    named("NotificationBufferWithoutBytes",
          fault("notify-no-byte-access",
                "запись 0x000103AC (940/5000): WinRT slot 0: HRESULT 0x80004002 (E_NOINTERFACE)", true, 300ms + link)),
    named("WriteAsyncError",
          fault("write-async-error", "запись 0x00010000 (0/5000): WRITE_DATA: WinRT async status 3, HRESULT 0x80070490",
                true, 200ms + link)),
    named("WriteUnknownAsyncStatus",
          fault("write-odd-status", "запись 0x00010000 (0/5000): WRITE_DATA: неизвестный AsyncStatus 7", true,
                200ms + link)),
    named("WriteWithoutOperation",
          fault("write-no-operation", "запись 0x00010000 (0/5000): WRITE_DATA: пустая асинхронная операция", true,
                200ms + link)),
    named("WriteOperationWithoutAsyncInfo",
          fault("write-no-async-info",
                "запись 0x00010000 (0/5000): WRITE_DATA: WinRT slot 0: HRESULT 0x80004002 (E_NOINTERFACE)", true,
                200ms + link)),
    named("WriteStatusUnreadable",
          fault("write-status-fails", "запись 0x00010000 (0/5000): WRITE_DATA: WinRT slot 7: HRESULT 0x8000000E", true,
                200ms + link)),
    named("WriteResultsUnreadable",
          fault("write-results-fail", "запись 0x00010000 (0/5000): WRITE_DATA: WinRT slot 8: HRESULT 0x8000000E", true,
                200ms + link)),
    named("WriteNeverCompletes",
          fault("data-write-hangs", "запись 0x000103AC (940/5000): WRITE_DATA: тайм-аут Windows BLE (10s)", true,
                10s + 300ms + link, 10s)),
    named("MtuReadFailsMidWrite",
          fault("mtu-read-fails-mid-write", "WinRT slot 10: HRESULT 0x80070490", true, 300ms + link)),
    named("MtuTooSmallMidWrite", fault("mtu-too-small-mid-write", "недопустимый ATT MTU 12", true, 300ms + link)),
    named("MtuTooSmallForRebootMidWrite",
          fault("mtu-13-mid-write",
                "недопустимый payload: 1: кадр REBOOT (11 байт) длиннее предела записи канала (10 байт)", true,
                300ms + link)),
    named("RebootWriteNeverCompletes",
          fault("reboot-write-hangs", "результат REBOOT не подтвержден: REBOOT: тайм-аут Windows BLE (10s)", true,
                10s + 400ms + link, 10s)),

    // The whole connection: the device lookup, the session, the services, the characteristics.
    named("GattSuccess", {"", {}, binChange::none, "", true, 2s}),
    // Each attempt looks for the advertisement once the lookup found nothing (it comes 300 ms after
    // a watcher starts), and the lookup finds nothing again.
    named("GattDeviceAbsent", fault("device-absent", "устройство не найдено; повторите поиск", false, 4s, 3s, 0, 3,
                                    "WinRT: объявление C8:47:8C:1A:2B:3C получено через 350ms")),
    named("GattLookupNeverCompletes",
          fault("lookup-never-completes", "BLE device: тайм-аут Windows BLE (20s)", false, 63s, 62s, 0, 3)),
    named("GattNoOTAService", fault("no-ota-service", noOTAService, false, 3s, 2s, 0, 3)),
    named("GattTXWithoutWriteWithoutResponse",
          fault("tx-without-write-without-response",
                "OTA TX/RX properties: 0x8 / 0x12; требуются WriteWithoutResponse и Notify", false, 3s, 2s, 0, 3)),
    named("GattHandlerRefused",
          fault("handler-refused",
                "GattCharacteristic.ValueChanged: WinRT slot 20: HRESULT 0x80004002 (E_NOINTERFACE); "
                "rejected IID: [d21bdb54-06e3-4ed8-a263-acfac8ba7313]",
                false, 3s, 2s, 0, 3)),
    named("GattNotifyRefusedForAuthentication",
          fault("cccd-insufficient-authentication",
                "подписка NOTIFY: GATT: ошибка протокола (ProtocolError, 0x05 Insufficient Authentication)", false, 3s,
                2s, 0, 3)),
    // The update of a Windows without IGattCharacteristic3 runs as it always did.
    {"GattSuccessWithoutGattResults", {"no-characteristic3"}, binChange::none, "", true, 2s},
    // Bluetooth switched off after the search: every attempt ends before the device lookup.
    named("RadioOffWhenConnecting",
          fault("radio-off-before-connect", "Bluetooth выключен: включите Bluetooth в параметрах Windows и повторите",
                false, 3s, 2s, 0, 3)),
    // A radio Windows cannot name is no reason to stop.
    named("NoDefaultAdapter",
          fault("no-default-adapter", "", true, 2s, {}, 0, 1,
                "WinRT: состояние радио Bluetooth не прочитано: Windows не назвал адаптер Bluetooth по умолчанию")),
    named("GattSubscriptionNeverCompletes",
          fault("notify-never-enabled", "подписка NOTIFY: тайм-аут Windows BLE (15s)", false, 48s, 47s, 0, 3)),
    named("GattCharacteristicsFailOnce", fault("characteristics-fail-once", "", true, 3s, 1s, 0, 2,
                                               "Connect failed: GATT: ошибка протокола (ProtocolError)")),
    named("GattNotifyWithoutBuffer", fault("notify-without-buffer", "пустой буфер NOTIFY", false, 1s)),
    named("GattWritesNeverComplete",
          fault("writes-never-complete", "NVDS_TYPE: тайм-аут Windows BLE (5s)", false, 6s, 5s)),
    named("GattUnsolicitedNotifications", fault("unsolicited-notifications", "", true, 2s)),
    // NVDS_TYPE goes unanswered through the cached handles; the uncached reconnect updates.
    named(
        "StaleGattCacheRetriedUncached",
        fault(
            "stale-gatt-cache", "", true, 6s, 5s, 0, 1,
            "NVDS_TYPE без ответа: возможно, устарел кэш GATT. Повторное подключение без кэша (Flash не изменялась).")),
    named("GattMtuShrinksMidWrite",
          fault("mtu-drop", "", true, 6s, {}, 0, 1, "ATT MTU: 23; GATT write limit: 20; payload: 11")),
    named("GattNotificationsStopMidWrite",
          fault("notify-stops", "запись 0x00010582 (1410/5000): WRITE_DATA: тайм-аут NOTIFY (10s)", true, 11s, 10s)),
    named("GattUnreachableMidWrite",
          fault("unreachable-mid-write", "запись 0x000101D6 (470/5000): GATT: устройство недоступно (Unreachable)",
                true, 1s)),
    // What real Windows Bluetooth does, and the program's answer.
    named("ScannerSwitchedOff",
          fault("scanner-off", "OTA service: GATT: устройство недоступно (Unreachable)", false, 18s, 17s, 0, 3)),
    named("ServicesUnreachableTwice", fault("services-unreachable-twice", "", true, 3s, 2s, 0, 3,
                                            "Connect failed: OTA service: GATT: устройство недоступно (Unreachable)")),
    named("ServicesAnswerAfterTensOfSeconds", fault("services-slow", "", true, 24s, 22s)),
    named("ServicesSlowerThanTheLimit", fault("services-slower-than-the-limit",
                                              "поиск OTA service: тайм-аут Windows BLE (25s)", false, 78s, 77s, 0, 3)),
    named("ServiceListIncompleteOnce",
          fault("services-incomplete-once", "", true, 3s, 1s, 0, 2,
                "Connect failed: OTA service 02f00000-0000-0000-0000-00000000fe00 не найден "
                "(всего GATT services: 3)")),
    named("LinkDropsMidTransfer",
          fault("link-drops-mid-transfer", "запись 0x00010582 (1410/5000): соединение с модулем потеряно", true,
                400ms + link)),
    named("LinkDownBeforeReboot", fault("link-down-before-reboot",
                                        "REBOOT не отправлен: соединение с модулем уже разорвано", true, 400ms + link)),
    named("ModuleKeepsTheLinkAfterReboot",
          fault("no-reboot-disconnect", "", true, 11s, 10s, 0, 1,
                "REBOOT: перезапуск не подтверждён отключением: модуль на связи 10s после команды")),
    // Windows cannot tell the link's status: the update goes on as it would, and a missing answer is
    // the module's silence, not a loss.
    named("ConnectionStatusUnreadable", fault("connection-status-unreadable", "", true, 1s, {}, 0, 1,
                                              "WinRT: ConnectionStatusChanged: WinRT slot 9: HRESULT 0x80004005")),
    {"NotificationsStopWhileTheStatusIsUnreadable",
     {"connection-status-unreadable", "data-no-answer"},
     binChange::none,
     "запись 0x000103AC (940/5000): WRITE_DATA: тайм-аут NOTIFY (10s)",
     true,
     10s + 300ms + link,
     10s},
    named("RebootRefused",
          fault("reboot-unreachable", "результат REBOOT не подтвержден: GATT: устройство недоступно (Unreachable)",
                true, 400ms + link)),
    // A PC that has just started has seen no advertisement: the lookup by address finds nothing
    // until a short search for that address has seen the scanner (its first advertisement comes
    // 300 ms after a watcher starts), and then finds it.
    named("LookupOnAPCThatHasJustStarted",
          fault("cold-pc", "", true, 2s, 300ms, 0, 1,
                "WinRT: BluetoothLEDevice C8:47:8C:1A:2B:3C не найден: Windows ещё не видел его в эфире; поиск "
                "объявления (до 5 с)")),
    // The session's event tells the loss, though Windows connected the scanner again before the
    // handler ran (MaintainConnection): the session reads Active again, and the answer went with the
    // link.
    named("LossToldByTheEventThoughTheSessionIsBack",
          fault("link-lost-windows-reconnects", "запись 0x00010A19 (2585/5000): соединение с модулем потеряно", true,
                1s + link, 500ms)),
};

int count(const std::vector<std::string>& events, const std::string& what) {
  return int(std::count(events.begin(), events.end(), what));
}

// A link that was opened was closed, and nothing of the platform or the module is left.
void expectNothingLeft(const outcome& o) {
  EXPECT_EQ(count(o.events, "BluetoothLEDevice Close"), count(o.events, "GattSession Close"));
  EXPECT_EQ(o.liveSubscriptions, 0);
  EXPECT_EQ(o.simErrors, std::vector<std::string>{});
  EXPECT_EQ(o.moduleErrors, std::vector<std::string>{});
  EXPECT_EQ(o.leaks, "");
}

struct matrix : ::testing::TestWithParam<row> {};

TEST_P(matrix, Scenario) {
  const row& r = GetParam();
  std::vector<std::string> faults = r.faults;
  std::erase(faults, std::string());
  // The failures as they end an update that does not resume; resumption has a table of its own.
  updateRun run({.faults = faults, .bin = r.bin, .resume = false});
  const outcome o = run.run();
  const std::string error = fmt(r.error.c_str(), o.path);

  EXPECT_EQ(o.otaDone, 1) << "every worker posts exactly one completion";
  EXPECT_EQ(o.error, error);
  EXPECT_EQ(o.flashTouched, r.touched);
  if (!r.touched) {
    EXPECT_EQ(o.erasedPages, 0);
  }
  EXPECT_EQ(o.alarms, r.alarms);
  if (r.alarms) {
    EXPECT_LE(o.alarmAt, 37s) << "the alarm comes within a tick of the limit";
  }
  EXPECT_EQ(o.attempts, r.attempts);
  const bool hangs = std::ranges::any_of(faults, [](const std::string& f) { return f.ends_with("never-returns"); });
  if (!hangs) {
    EXPECT_LE(o.doneAt, r.within);
    EXPECT_GE(o.doneAt, r.atLeast);
  }
  if (*r.logged) {
    EXPECT_NE(o.log.find(r.logged), std::string::npos) << o.log;
  }
  if (!error.empty()) {
    EXPECT_NE(o.log.find("ОШИБКА: " + error + "\r\n"), std::string::npos) << o.log;
  } else {
    EXPECT_TRUE(o.flashHoldsImage);
    EXPECT_TRUE(o.rebootMatched);
    EXPECT_NE(o.log.find("BIN SHA-256: " + hexLower(sha256(o.image))), std::string::npos);
  }
  if (r.faults == std::vector<std::string>{"lookup-hangs-then-opens"}) {
    EXPECT_EQ(o.framesWritten, 0) << "no frame after the alarm";
  }
  expectNothingLeft(o);
}

INSTANTIATE_TEST_SUITE_P(faults, matrix, ::testing::ValuesIn(rows),
                         [](const ::testing::TestParamInfo<row>& i) { return std::string(i.param.name); });

// The link's own timing and Windows' connection parameters. Each row's update succeeds; what
// differs is what the link logs and how long it takes.
struct linkRow {
  const char* name;
  std::vector<std::string> faults;
  Duration within;
  std::vector<std::string> logged;     // lines the event log holds (without their stamps)
  std::vector<std::string> notLogged;  // texts it must not hold
};

void PrintTo(const linkRow& r, std::ostream* os) { *os << r.name; }

const std::string keptText = "; параметры соединения по умолчанию";
const std::string fallbackLine =
    "WinRT: IBluetoothLEDevice6: WinRT slot 0: HRESULT 0x80004002 (E_NOINTERFACE)" + keptText;
const std::string accepted = "WinRT: ThroughputOptimized: Success";
const std::string changedTo15 =
    "WinRT: ConnectionParametersChanged interval=15.00 ms, latency=0, timeout=2000 ms; PHY TX/RX 1M / 1M";
const std::string changedTo30 =
    "WinRT: ConnectionParametersChanged interval=30.00 ms, latency=0, timeout=4000 ms; PHY TX/RX 1M / 1M";
const std::string mtu23 = "ATT MTU: 23; GATT write limit: 20; payload: 11";
const std::string mtu247 = "ATT MTU: 247; GATT write limit: 244; payload: 235";

// On connection events (60 ms for 10 events, then the scanner's 30 ms) the request comes at about
// 100 ms, at event 2, and takes the link to 15 ms at event 7.
const linkRow linkRows[] = {
    {"Windows11AcceptsThroughputOptimized",
     {"connection-events", "windows-11"},
     2s,
     {"WinRT: ConnectionParameters interval=60.00 ms, latency=0, timeout=4000 ms; PHY TX/RX 1M / 1M",
      "WinRT: ConnectionParametersChanged registered", accepted, changedTo15},
     {"ThroughputOptimized: Access", changedTo30, "IBluetoothLEDevice6:"}},
    {"Windows10KeepsWindowsParameters",
     {"connection-events", "windows-10"},
     3s,
     {fallbackLine},
     {"ThroughputOptimized", "ConnectionParameters"}},
    {"Windows11RefusesTheRequest",
     {"connection-events", "parameters-refused"},
     3s,
     {"WinRT: ThroughputOptimized: AccessDenied" + keptText, changedTo30},
     {accepted, changedTo15}},
    {"ScannerKeepsItsInterval",
     {"connection-events", "parameters-ignored"},
     3s,
     {accepted, changedTo30},
     {changedTo15}},
    {"Windows11OnTheStandardLink",
     {"windows-11"},
     1s,
     {"WinRT: ConnectionParameters interval=30.00 ms, latency=0, timeout=4000 ms; PHY TX/RX 1M / 1M", accepted,
      changedTo15},
     {}},
    {"MtuExchangedAfterTheLinkOpened", {"mtu-exchange-late"}, 2s, {mtu23, mtu247}, {}},
    {"MtuExchangedAfterTheLinkOpenedOnEvents", {"connection-events", "mtu-exchange-late"}, 4s, {mtu23, mtu247}, {}},
    {"MtuNeverExchanged", {"mtu-exchange-never"}, 5s, {mtu23}, {mtu247}},
};

std::vector<std::string> logLines(const std::string& log) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < log.size();) {
    size_t end = log.find("\r\n", at);
    if (end == std::string::npos) end = log.size();
    const std::string line = log.substr(at, end - at);
    lines.push_back(line.size() > 10 && line[2] == ':' && line[5] == ':' ? line.substr(10) : line);  // "HH:MM:SS  "
    at = end + 2;
  }
  return lines;
}

struct linkMatrix : ::testing::TestWithParam<linkRow> {};

TEST_P(linkMatrix, Scenario) {
  const linkRow& r = GetParam();
  updateRun run({.faults = r.faults});
  const outcome o = run.run();
  EXPECT_EQ(o.otaDone, 1);
  EXPECT_EQ(o.error, "");
  EXPECT_TRUE(o.flashHoldsImage);
  EXPECT_TRUE(o.rebootMatched);
  EXPECT_LE(o.doneAt, r.within);
  const std::vector<std::string> lines = logLines(o.log);
  for (const std::string& l : r.logged) EXPECT_EQ(std::ranges::count(lines, l), 1) << l << "\n" << o.log;
  for (const std::string& t : r.notLogged) EXPECT_EQ(o.log.find(t), std::string::npos) << t << "\n" << o.log;
  // Every request Windows took is closed, before the device.
  const int requests = count(o.events, "RequestPreferredConnectionParameters ThroughputOptimized");
  EXPECT_EQ(count(o.events, "BluetoothLEPreferredConnectionParametersRequest Close"), requests);
  expectNothingLeft(o);
}

INSTANTIATE_TEST_SUITE_P(link, linkMatrix, ::testing::ValuesIn(linkRows),
                         [](const ::testing::TestParamInfo<linkRow>& i) { return std::string(i.param.name); });

// On Windows 10 the update's log is the one it always was, with the one fallback line after the
// link's MTU.
TEST(linkMatrixLog, Windows10AddsOnlyTheFallbackLine) {
  updateRun run({.faults = {"windows-10"}});
  const outcome o = run.run();
  std::vector<std::string> want = {
      "BIN: " + o.path + " (5000 bytes)",
      "--- OTA start: [OTA] TAVO S | C8:47:8C:1A:2B:3C | -58 dBm ---",
      "BIN SHA-256: " + hexLower(sha256(o.image)),
      "Подключение к OTA-сервису: TX / RX / Notify.",
      "Connect C8:47:8C:1A:2B:3C (address type 1), attempt 1/3",
      "WinRT: BluetoothLEDevice resolved",
      "WinRT: BluetoothLEDevice.Name=TAVO S",
      "WinRT: получение BluetoothDeviceId",
      "WinRT: GattSession.FromDeviceIdAsync — начало",
      "WinRT: GattSession.FromDeviceIdAsync — OK",
      "WinRT: CanMaintainConnection=true",
      "WinRT: MaintainConnection=true — начало",
      "WinRT: MaintainConnection=true — OK",
      "WinRT: получение интерфейса IBluetoothLEDevice3",
      "WinRT: GetGattServicesAsync (Uncached) — начало",
      "WinRT: GATT services=4",
      "WinRT: OTA service 02f00000-0000-0000-0000-00000000fe00 found",
      "WinRT: получение интерфейса IGattDeviceService3",
      "WinRT: GetCharacteristicsAsync (Cached) — начало",
      "WinRT: GetCharacteristicsAsync — результат получен",
      "WinRT: GATT characteristics=2",
      "WinRT: characteristic UUID=02f00000-0000-0000-0000-00000000ff01",
      "WinRT: characteristic UUID=02f00000-0000-0000-0000-00000000ff02",
      "WinRT: OTA TX/RX properties 0xC / 0x12",
      "WinRT: создание фабрики буферов",
      "WinRT: GattCharacteristic.ValueChanged IID c1f420f6-6292-5760-a2c9-9ddf98683cfc",
      "WinRT: ValueChanged registered",
      "WinRT: ConnectionStatusChanged registered",
      "WinRT: запись CCCD Notify — начало",
      "WinRT: NOTIFY CCCD enabled",
      "WinRT: получение ATT MTU",
      mtu247,
      fallbackLine,
      "OTA service найден, TX/RX и NOTIFY готовы.",
      "NVDS_TYPE: запрос параметров модуля",
      "NVDS: 01 02 03 04",
      fmt("CRC32 (TAVO): 0x%08X", imageChecksum(o.image)),
      "GET_STR_BASE: запрос адреса Flash",
      "Flash base: 0x00010000; pages: 2; payload: 235",
      "Подготовка завершена: разрешено стирание Flash.",
      "Стирание Flash. Не выключайте сканер.",
      "Стирание завершено. Запись прошивки.",
      "Все блоки переданы; отправка REBOOT.",
      // The module restarts: Windows sees the link go at once (the instant link's supervision).
      "WinRT: ConnectionStatusChanged: Disconnected",
      "OTA: передача завершена. Проверьте запуск модуля и версию прошивки (чтение версии не предусмотрено исходным "
      "протоколом).",
      "REBOOT: перезапуск подтверждён отключением модуля (через 0s)",
      "WinRT: освобождение GATT-ресурсов — начало",
      "WinRT: GattDeviceService.Close — начало",
      "WinRT: GattDeviceService.Close — завершено",
      "WinRT: завершение GattSession",
      "WinRT: освобождение GATT-ресурсов — завершено",
      "Передача завершена; REBOOT отправлен. Версия после перезапуска автоматически не определялась. Доступен новый "
      "цикл "
      "обновления.",
  };
  EXPECT_EQ(logLines(o.log), want);
}

// The same update on the same connection events: Windows 11's request makes it about twice as
// fast (30 ms against 15 ms once the link settled).
TEST(linkMatrixLog, Windows11IsFaster) {
  updateRun ten({.imageSize = 40000, .faults = {"connection-events", "windows-10"}});
  const Duration plain = ten.run().doneAt;
  updateRun eleven({.imageSize = 40000, .faults = {"connection-events", "windows-11"}});
  const Duration faster = eleven.run().doneAt;
  EXPECT_LT(faster, plain * 6 / 10) << std::chrono::duration<double>(faster).count() << " s against "
                                    << std::chrono::duration<double>(plain).count() << " s";
}

// A change of the parameters while the worker hangs in Windows is no progress of the worker: the
// watchdog still fires 35 s after the worker's last line, and nothing is erased.
TEST(linkMatrixLog, ParametersChangedDuringAHangIsNoProgress) {
  updateRun run({.faults = {"parameters-refused", "mtu-read-hangs"}, .edit = [](sim::worldSetup& w) {
                   sim::scanner(w).intervals = {{30ms, 667}, {50ms}};  // the scanner's own change, 20 s in
                 }});
  const outcome o = run.run();
  EXPECT_EQ(o.error, "тайм-аут подготовки OTA: стирание Flash отменено");
  EXPECT_FALSE(o.flashTouched);
  EXPECT_EQ(o.erasedPages, 0);
  EXPECT_EQ(o.alarms, 1);
  EXPECT_LE(o.alarmAt, 37s);
  EXPECT_NE(o.log.find("WinRT: ConnectionParametersChanged interval=50.00 ms"), std::string::npos) << o.log;
  EXPECT_EQ(o.liveSubscriptions, 0);
  EXPECT_EQ(o.leaks, "");
}

// Every fault of the catalogue is reached by some row of a fault matrix.
TEST(matrixCoverage, EveryCatalogueFaultHasARow) {
  std::vector<std::string> covered;
  for (const auto& rowsOf : {updateMatrixFaults, searchMatrixFaults, pairingMatrixFaults, teardownMatrixFaults})
    for (std::string& name : rowsOf()) covered.push_back(std::move(name));
  for (const linkRow& r : linkRows) covered.insert(covered.end(), r.faults.begin(), r.faults.end());
  for (const std::string& name : covered) EXPECT_NE(sim::findFault(name), nullptr) << "no such fault: " << name;
  for (const char* other :
       {"hang", "stall", "services-unreachable", "services-unreachable-once", "duplicate-ota-service",
        "characteristics-protocol-error", "notify-refused", "notify-flood", "resolvable-private-address",
        "flash-corrupts",
        // the resume table's faults
        "link-lost-returns", "link-lost-in-erase", "link-lost-gone", "link-lost-reset", "link-lost-four-times"})
    covered.push_back(other);  // faults of the command line's tests and the training roads
  for (const sim::faultEdit& f : sim::faultCatalogue())
    EXPECT_TRUE(std::ranges::find(covered, f.name) != covered.end()) << "no row injects " << f.name;
}

}  // namespace

std::vector<std::string> updateMatrixFaults() {
  std::vector<std::string> names;
  for (const row& r : rows) names.insert(names.end(), r.faults.begin(), r.faults.end());
  std::erase(names, std::string());
  return names;
}

}  // namespace tavo::test
