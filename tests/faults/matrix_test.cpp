// Every failure an update can meet on its way, injected on the simulated platform where Windows
// or the module would show it, each checked for the exact error text, whether flash may have been
// touched, the records posted to the UI, the simulated time it took and what the platform still
// holds afterwards.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <functional>

#include "base/format.h"
#include "base/sha.h"
#include "base/text.h"
#include "faults/run.h"
#include "ota/frames.h"
#include "winrt/iid.h"
#include "winrt/slots.h"

namespace tavo::faults {
namespace {

struct row {
  const char* name;
  world w;
  // Expected:
  std::string error;  // "" for success; %s stands for the BIN file's path
  bool touched;
  Duration within;    // the run ends in at most this much simulated time (from the start)
  Duration atLeast{};
  int alarms = 0;
  int attempts = 1;
  const char* logged = "";  // a line the event log must hold
};

constexpr uint8_t nvds = opNvdsType, base = opGetStrBase, erase = opPageErase, data = opWriteData, reboot = opReboot;

world module(moduleFault f) {
  world w;
  w.module.faults = {f};
  return w;
}
world gatt(gattFault f) {
  world w;
  w.gatt.faults = {f};
  return w;
}
world mtu(std::vector<mtuStep> steps) {
  world w;
  w.gatt.mtu = std::move(steps);
  return w;
}
world flashAt(uint32_t b) {
  world w;
  w.module.flashBase = b;
  return w;
}
world connecting(connectMode m, Duration d = {}) {
  world w;
  w.connect = m;
  w.connectDelay = d;
  return w;
}
// The whole link through openBLE and the simulated Bluetooth LE classes.
world overGatt(const std::function<void(sim::gattPlan&)>& change = nullptr) {
  world w;
  sim::gattPlan g;
  g.address = 0xAABBCCDDEEFF;
  g.addressType = 0;
  if (change) change(g);
  w.ble = g;
  return w;
}
const std::string noOTAService = fmt("OTA service 02f00000-0000-0000-0000-00000000fe00 не найден (всего GATT services: %d)",
                                     sim::scannerServices().size() - 1);

world binFile(binChange c) {
  world w;
  w.bin = c;
  return w;
}

// Image 5000 bytes, flash base 0x00010000, MTU 247 (235 bytes a frame): 2 pages, 22 data frames;
// the fifth data frame (nth 4) starts at offset 940, address 0x000103AC. Answers come after 2 ms.
// A clean run takes about 0.35 s.
const row rows[] = {
    {"Success", {}, "", true, 1s},
    {"StaleNotificationsAreDiscarded", gatt({.command = erase, .nth = 0, .notify = notifyFault::flood, .value = 3}), "",
     true, 1s},
    {"PayloadChangesMidWrite", mtu({{247}, {247}, {247}, {247}, {23}}), "", true, 4s, {}, 0, 1,
     "ATT MTU: 23; GATT write limit: 20; payload: 11"},
    {"FileRewrittenWithTheSameSizeIsSentAsItIsNow", binFile(binChange::rewritten), "", true, 1s},
    {"SmallestMtuThatCarriesReboot", mtu({{14}}), "", true, 30s, {}, 0, 1,
     "ATT MTU: 14; GATT write limit: 11; payload: 2"},

    // Before the first erase: nothing touched.
    {"FileResized", binFile(binChange::resized), "BIN изменился или имеет неверный размер. Выберите его заново", false,
     100ms, {}, 0, 0},
    {"FileRemoved", binFile(binChange::removed), "open %s: " + std::generic_category().message(ENOENT), false, 100ms, {},
     0, 0},
    {"NvdsNoAnswer", module({.command = nvds, .kind = answerFault::noAnswer}), "NVDS_TYPE: тайм-аут NOTIFY (5s)", false,
     5s + 100ms, 5s},
    {"NvdsEmptyNotification", module({.command = nvds, .kind = answerFault::empty}), "NVDS_TYPE: пустой NOTIFY", false,
     100ms},
    {"BaseLateAnswer", module({.command = base, .kind = answerFault::late, .delay = 6s}),
     "GET_STR_BASE: тайм-аут NOTIFY (5s)", false, 5s + 100ms, 5s},
    {"BaseShortAnswer", module({.command = base, .kind = answerFault::shortAnswer, .length = 7}),
     "GET_STR_BASE: короткий ответ (7 байт)", false, 100ms},
    {"FlashBeyondAddressSpace", flashAt(0xFFFFF000), "переполнение адреса Flash: 0xFFFFF000", false, 100ms},
    {"MtuReadFails", mtu({{.fails = HRESULT(0x80070490)}}), "WinRT slot 10: HRESULT 0x80070490", false, 100ms},
    {"MtuTooSmall", mtu({{12}}), "недопустимый ATT MTU 12", false, 100ms},
    // MTU 13 leaves a write limit of 10 bytes: every block fits, REBOOT (11 bytes) would not.
    {"MtuTooSmallForReboot", mtu({{13}}),
     "недопустимый payload: 1: кадр REBOOT (11 байт) длиннее предела записи канала (10 байт)", false, 100ms, {}, 0, 1,
     "ATT MTU: 13; GATT write limit: 10; payload: 1"},
    {"NvdsWriteFails", gatt({.command = nvds, .write = writeFault::callFails, .hresult = HRESULT(0x8000000E)}),
     "NVDS_TYPE: WinRT slot 17: HRESULT 0x8000000E", false, 100ms},
    {"ConnectFailsThreeTimes", connecting(connectMode::failsThrice, 20s), "BLE device: тайм-аут Windows BLE (20s)",
     false, 62s + 100ms, 62s, 0, 3, "Connect failed: BLE device: тайм-аут Windows BLE (20s)"},
    {"AlarmWhileConnectingThenFails", connecting(connectMode::hangsThenFails, 40s), "подключение отменено по тайм-ауту",
     false, 41s + 100ms, 41s, 1, 1},
    {"AlarmWhileConnectingThenOpens", connecting(connectMode::hangsThenOpens, 40s), "подключение отменено по тайм-ауту",
     false, 40s + 100ms, 40s, 1, 1},
    {"ConnectNeverReturns", connecting(connectMode::neverReturns), "подключение отменено по тайм-ауту", false, 37s, {}, 1},
    {"MtuReadHangsPastTheLimit", mtu({{.hang = 40s}}), "тайм-аут подготовки OTA: стирание Flash отменено", false,
     40s + 100ms, 40s, 1},
    {"MtuReadNeverReturns", mtu({{.hang = Duration::max()}}), "тайм-аут подготовки OTA: стирание Flash отменено", false,
     37s, {}, 1},

    // From the first erase on: flash may have changed.
    {"EraseNoAnswer", module({.command = erase, .nth = 1, .kind = answerFault::noAnswer}),
     "стирание 0x00011000: PAGE_ERASE: тайм-аут NOTIFY (10s)", true, 10s + 200ms, 10s},
    {"NotificationFlood", gatt({.command = erase, .nth = 0, .notify = notifyFault::flood, .value = 129}),
     "стирание 0x00011000: переполнение очереди BLE уведомлений", true, 200ms},
    {"EraseWriteFails", gatt({.command = erase, .write = writeFault::callFails, .hresult = HRESULT(0x8000000E)}),
     "стирание 0x00010000: PAGE_ERASE: WinRT slot 17: HRESULT 0x8000000E", true, 200ms},
    {"NotificationsStopMidWrite", module({.command = data, .nth = 4, .kind = answerFault::noAnswer}),
     "запись 0x000103AC (940/5000): WRITE_DATA: тайм-аут NOTIFY (10s)", true, 10s + 300ms, 10s},
    {"DisconnectMidWrite", gatt({.command = data, .nth = 4, .write = writeFault::gattStatus, .value = 1}),
     "запись 0x000103AC (940/5000): GATT: устройство недоступно (Unreachable)", true, 300ms},
    {"ProtocolErrorMidWrite", gatt({.command = data, .nth = 4, .write = writeFault::gattStatus, .value = 2}),
     "запись 0x000103AC (940/5000): GATT: ошибка протокола (ProtocolError)", true, 300ms},
    {"AccessDeniedMidWrite", gatt({.command = data, .nth = 4, .write = writeFault::gattStatus, .value = 3}),
     "запись 0x000103AC (940/5000): GATT: доступ запрещен (AccessDenied)", true, 300ms},
    {"UnknownGattStatus", gatt({.command = data, .nth = 4, .write = writeFault::gattStatus, .value = 4}),
     "запись 0x000103AC (940/5000): GATT status 4", true, 300ms},
    {"LinkClosedUnderTheHandler",
     gatt({.command = data, .nth = 4, .notify = notifyFault::valueFails, .hresult = HRESULT(0x80000013)}),
     "запись 0x000103AC (940/5000): WinRT slot 6: HRESULT 0x80000013", true, 300ms},
    {"NotificationWithoutBuffer", gatt({.command = data, .nth = 4, .notify = notifyFault::nullValue}),
     "запись 0x000103AC (940/5000): пустой буфер NOTIFY", true, 300ms},
    {"NotificationBufferTooLong", gatt({.command = data, .nth = 4, .notify = notifyFault::lengthLies, .value = 65537}),
     "запись 0x000103AC (940/5000): недопустимая длина BLE buffer", true, 300ms},
    {"NotificationBufferWithoutBytes", gatt({.command = data, .nth = 4, .notify = notifyFault::noByteAccess}),
     "запись 0x000103AC (940/5000): WinRT slot 0: HRESULT 0x80004002 (E_NOINTERFACE)", true, 300ms},
    {"WriteAsyncError",
     gatt({.command = data, .nth = 0, .write = writeFault::asyncError, .hresult = HRESULT(0x80070490)}),
     "запись 0x00010000 (0/5000): WRITE_DATA: WinRT async status 3, HRESULT 0x80070490", true, 200ms},
    {"WriteUnknownAsyncStatus", gatt({.command = data, .nth = 0, .write = writeFault::oddStatus, .value = 7}),
     "запись 0x00010000 (0/5000): WRITE_DATA: неизвестный AsyncStatus 7", true, 200ms},
    {"WriteWithoutOperation", gatt({.command = data, .nth = 0, .write = writeFault::noOperation}),
     "запись 0x00010000 (0/5000): WRITE_DATA: пустая асинхронная операция", true, 200ms},
    {"WriteOperationWithoutAsyncInfo", gatt({.command = data, .nth = 0, .write = writeFault::noAsyncInfo}),
     "запись 0x00010000 (0/5000): WRITE_DATA: WinRT slot 0: HRESULT 0x80004002 (E_NOINTERFACE)", true, 200ms},
    {"WriteStatusUnreadable",
     gatt({.command = data, .nth = 0, .write = writeFault::statusFails, .hresult = HRESULT(0x8000000E)}),
     "запись 0x00010000 (0/5000): WRITE_DATA: WinRT slot 7: HRESULT 0x8000000E", true, 200ms},
    {"WriteResultsUnreadable",
     gatt({.command = data, .nth = 0, .write = writeFault::resultsFail, .hresult = HRESULT(0x8000000E)}),
     "запись 0x00010000 (0/5000): WRITE_DATA: WinRT slot 8: HRESULT 0x8000000E", true, 200ms},
    {"WriteNeverCompletes", gatt({.command = data, .nth = 4, .write = writeFault::hangs}),
     "запись 0x000103AC (940/5000): WRITE_DATA: тайм-аут Windows BLE (10s)", true, 10s + 300ms, 10s},
    {"MtuReadFailsMidWrite", mtu({{247}, {247}, {247}, {.fails = HRESULT(0x80070490)}}),
     "WinRT slot 10: HRESULT 0x80070490", true, 300ms},
    {"MtuTooSmallMidWrite", mtu({{247}, {247}, {247}, {12}}), "недопустимый ATT MTU 12", true, 300ms},
    {"MtuTooSmallForRebootMidWrite", mtu({{247}, {247}, {247}, {13}}),
     "недопустимый payload: 1: кадр REBOOT (11 байт) длиннее предела записи канала (10 байт)", true, 300ms},
    {"RebootWriteNeverCompletes", gatt({.command = reboot, .write = writeFault::hangs}),
     "результат REBOOT не подтвержден: REBOOT: тайм-аут Windows BLE (10s)", true, 10s + 400ms, 10s},

    // The whole link: openBLE, bleConn and the simulated Bluetooth LE classes.
    {"GattSuccess", overGatt(), "", true, 2s},
    {"GattDeviceAbsent", overGatt([](sim::gattPlan& g) { g.present = false; }),
     "устройство не найдено; повторите поиск", false, 3s, 2s, 0, 3},
    {"GattLookupNeverCompletes", overGatt([](sim::gattPlan& g) { g.lookup.delay = sim::neverCompletes; }),
     "BLE device: тайм-аут Windows BLE (20s)", false, 63s, 62s, 0, 3},
    {"GattNoOTAService",
     overGatt([](sim::gattPlan& g) { g.serviceList.erase(g.serviceList.end() - 1); }), noOTAService, false, 3s, 2s, 0, 3},
    {"GattTXWithoutWriteWithoutResponse",
     overGatt([](sim::gattPlan& g) { g.serviceList.back().characteristics = {{otaTXUUID, 0x8}, {otaRXUUID, 0x12}}; }),
     "OTA TX/RX properties: 0x8 / 0x12; требуются WriteWithoutResponse и Notify", false, 3s, 2s, 0, 3},
    {"GattHandlerRefused", overGatt([](sim::gattPlan& g) { g.refuseValueChangedHandler = true; }),
     "GattCharacteristic.ValueChanged: WinRT slot 20: HRESULT 0x80004002 (E_NOINTERFACE); rejected IID: "
     "[d21bdb54-06e3-4ed8-a263-acfac8ba7313]",
     false, 3s, 2s, 0, 3},
    {"GattSubscriptionNeverCompletes", overGatt([](sim::gattPlan& g) { g.cccd.delay = sim::neverCompletes; }),
     "подписка NOTIFY: тайм-аут Windows BLE (15s)", false, 48s, 47s, 0, 3},
    {"GattCharacteristicsFailOnce",
     overGatt([](sim::gattPlan& g) {
       g.characteristicsStatus = {abi::GattCommunicationStatus::ProtocolError, abi::GattCommunicationStatus::Success};
     }),
     "", true, 3s, 1s, 0, 2, "Connect failed: GATT: ошибка протокола (ProtocolError)"},
    {"GattNotifyWithoutBuffer", overGatt([](sim::gattPlan& g) { g.nullNotifyValue = true; }), "пустой буфер NOTIFY", false,
     1s},
    {"GattWritesNeverComplete", overGatt([](sim::gattPlan& g) { g.write.delay = sim::neverCompletes; }),
     "NVDS_TYPE: тайм-аут Windows BLE (5s)", false, 6s, 5s},
    {"GattUnsolicitedNotifications", overGatt([](sim::gattPlan& g) { g.unsolicited = 3; }), "", true, 2s},
    {"GattMtuShrinksMidWrite", overGatt([](sim::gattPlan& g) { g.pduChanges = {{6, 23}}; }), "", true, 6s, {}, 0, 1,
     "ATT MTU: 23; GATT write limit: 20; payload: 11"},
    {"GattNotificationsStopMidWrite", overGatt([](sim::gattPlan& g) { g.notifyLimit = 10; }),
     "запись 0x00010582 (1410/5000): WRITE_DATA: тайм-аут NOTIFY (10s)", true, 11s, 10s},
    {"GattUnreachableMidWrite",
     overGatt([](sim::gattPlan& g) { g.writeStatus = {0, 0, 0, 0, 0, 0, abi::GattCommunicationStatus::Unreachable}; }),
     "запись 0x000101D6 (470/5000): GATT: устройство недоступно (Unreachable)", true, 1s},
    {"RebootRefused", gatt({.command = reboot, .write = writeFault::gattStatus, .value = 1}),
     "результат REBOOT не подтвержден: GATT: устройство недоступно (Unreachable)", true, 400ms},
};

struct matrix : ::testing::TestWithParam<row> {};

TEST_P(matrix, Scenario) {
  const row& r = GetParam();
  updateRun run(r.w);
  const outcome o = run.run();
  const std::string error = fmt(r.error.c_str(), o.path);

  EXPECT_EQ(o.otaDone, 1) << "every worker posts exactly one completion";
  EXPECT_EQ(o.error, error);
  EXPECT_EQ(o.destructive, r.touched);
  if (!r.touched) {
    EXPECT_EQ(o.erasedPages, 0);
  }
  EXPECT_EQ(o.alarms, r.alarms);
  if (r.alarms) {
    EXPECT_LE(o.alarmAt, 37s) << "the alarm comes within a tick of the limit";
  }
  EXPECT_EQ(o.attempts, r.attempts);
  if (!r.w.hangsForever()) {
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
  // A link that was opened was closed, and nothing of the platform is left.
  {
    std::lock_guard lk(run.counts->mu);
    EXPECT_EQ(run.counts->deviceCloses, run.counts->sessionCloses);
  }
  if (r.w.connect == connectMode::hangsThenOpens) {
    EXPECT_EQ(o.framesWritten, 0) << "no frame after the alarm";
  }
  EXPECT_EQ(o.liveSubscriptions, 0);
  EXPECT_EQ(o.simErrors, std::vector<std::string>{});
  EXPECT_EQ(o.moduleErrors, std::vector<std::string>{});
  EXPECT_EQ(o.leaks, "");
}

INSTANTIATE_TEST_SUITE_P(faults, matrix, ::testing::ValuesIn(rows),
                         [](const ::testing::TestParamInfo<row>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace tavo::faults
