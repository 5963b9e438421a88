#include "fixture.h"
#include "pairing/pair.h"

namespace tavo {
namespace {

const std::string scannerID = "BluetoothLE#BluetoothLE00:1a:7d:da:71:13-c8:47:8c:00:00:01";
const std::string otherID = "BluetoothLE#BluetoothLE00:1a:7d:da:71:13-c8:47:8c:00:00:09";
const std::string keyboardID = "Bluetooth#Bluetooth00:1a:7d:da:71:13-00:11:22:33:44:55";

const pairedDevice scanner{scannerID, "Scanner", "BLE", true};
const pairedDevice keyboard{keyboardID, "Keyboard", "Classic", true};

std::string str(const pairOutcome& o) { return std::to_string(o.status) + " " + text(o.err); }

sim::pcScenario withScanner(std::function<void(sim::simDevice&)> f = {}) {
  sim::pcScenario s;
  auto d = bleDevice(scannerID, "Scanner", false);
  d.requests = {{100ms, 1, ""}};
  if (f) f(d);
  s.devices.push_back(d);
  auto k = classicDevice(keyboardID, "Keyboard", false);
  s.devices.push_back(k);
  return s;
}

TEST_F(pairingTest, ExistingPairingIsKeptWhateverTheListShowed) {
  for (bool listedUnpaired : {true, false}) {
    install(withScanner([](auto& d) { d.paired = true; }));
    pairOutcome o = inRT([&] { return ensureBluetoothPair(scanner, listedUnpaired, log.sink()); });
    EXPECT_EQ(str(o), "3 <nil>");
    EXPECT_EQ(pc->count("PairAsync"), 0);
    EXPECT_EQ(pc->count("Custom.PairAsync"), 0);
  }
  EXPECT_TRUE(log.has("Windows: выбранный ID уже сопряжён; существующая связь сохранена"));
}

TEST_F(pairingTest, BLEPairsThroughConfirmOnlyForTheExactID) {
  install(withScanner());
  pairOutcome o = inRT([&] { return ensureBluetoothPair(scanner, true, log.sink()); });
  EXPECT_EQ(str(o), "0 <nil>");
  EXPECT_TRUE(pc->paired(scannerID));
  EXPECT_EQ(pc->count("Accept " + scannerID), 1);
  EXPECT_EQ(pc->count("Custom.PairAsync " + scannerID + " kinds=1"), 1);
  const auto lines = log.all();
  ASSERT_GE(lines.size(), 8u);
  const std::vector<std::string> tail(lines.end() - 8, lines.end());
  EXPECT_EQ(tail, (std::vector<std::string>{
                      "Windows: точный ID=" + scannerID + "; IsPaired=false; CanPair=true",
                      "Windows: Custom.PairAsync(ConfirmOnly, default protection) для ID=" + scannerID,
                      "Windows: PairingRequested IID=fa65231f-4178-5de1-b2cc-03e22d7702b4",
                      "Windows: PairingRequested kind=1; ID=" + scannerID,
                      "Windows: PairingRequested.Accept — OK (ConfirmOnly)",
                      "Windows: Custom.PairAsync завершён; PairingRequested callbacks=1",
                      "Windows: DevicePairingResultStatus=Paired (0)",
                      "Windows: ProtectionLevelUsed=2",
                  }))
      << log.text();
}

TEST_F(pairingTest, OtherRequestsAreLeftUnanswered) {
  struct Case {
    const char* what;
    sim::pairingRequest request;
    int callbacks;
  } cases[] = {
      {"DisplayPin for the right ID", {100ms, 2, ""}, 1},
      {"ConfirmOnly for another ID", {100ms, 1, otherID}, 1},
      {"ConfirmOnly after PairAsync returned", {5s, 1, ""}, 0},
  };
  // Windows may still deliver a request, through the handler registered when pairing began, after
  // the step's apartment has ended: the programs keep the MTA pinned for that (a misuse without).
  ASSERT_TRUE(pinMTA());
  for (auto& c : cases) {
    install(withScanner([&](auto& d) { d.requests = {c.request}; }));
    logLines lines;
    pairOutcome o = inRT([&] { return ensureBluetoothPair(scanner, true, lines.sink()); });
    settle();  // lets a late request arrive
    EXPECT_EQ(str(o), "17 Windows не выполнила сопряжение: RejectedByHandler (17)") << c.what;
    EXPECT_EQ(pc->count("Accept"), 0) << c.what;
    EXPECT_FALSE(pc->paired(scannerID)) << c.what;
    EXPECT_TRUE(
        lines.has("Windows: Custom.PairAsync завершён; PairingRequested callbacks=" + std::to_string(c.callbacks)))
        << c.what;
    EXPECT_EQ(lines.countPrefix("Windows: запрос отклонён (другой ID или неподдерживаемый тип подтверждения)"),
              c.callbacks)
        << c.what;
  }
}

TEST_F(pairingTest, TransientFailureThatPairedAnywayIsAlreadyPaired) {
  install(withScanner([](auto& d) {
    d.pairStatus = 19;
    d.pairsAnyway = true;
  }));
  pairOutcome o = inRT([&] { return ensureBluetoothPair(scanner, true, log.sink()); });
  EXPECT_EQ(str(o), "3 <nil>");
  EXPECT_TRUE(log.has("Windows: DevicePairingResultStatus=Failed (19)"));
  EXPECT_TRUE(log.has("Windows: повторная проверка ID=" + scannerID + "; IsPaired=true"));
  EXPECT_TRUE(log.has("Windows: точный ID уже сопряжён; повторное сопряжение не требуется"));
}

TEST_F(pairingTest, ClassicPairAsyncAndAStatusThatIsFinal) {
  install(withScanner());
  pc->edit([](auto& s) { s.devices[1].pairStatus = 12; });
  pairOutcome o = inRT([&] { return ensureBluetoothPair(keyboard, true, log.sink()); });
  EXPECT_EQ(str(o), "12 Windows не выполнила сопряжение: AccessDenied (12)");
  EXPECT_TRUE(log.has("Windows: PairAsync для ID=" + keyboardID));
  EXPECT_EQ(pc->count("PairAsync " + keyboardID), 1);
  EXPECT_EQ(pc->count("CreateFromIdAsync(AEP) "), 1);  // a final status is not re-checked

  pc->edit([](auto& s) { s.devices[1].pairStatus = 0; });
  o = inRT([&] { return ensureBluetoothPair(keyboard, true, log.sink()); });
  EXPECT_EQ(str(o), "0 <nil>");
  EXPECT_TRUE(pc->paired(keyboardID));
}

TEST_F(pairingTest, NothingActsOnAnotherID) {
  install(withScanner([](auto& d) {
    d.answersAs = otherID;
    d.paired = true;
  }));
  pairOutcome o = inRT([&] { return ensureBluetoothPair(scanner, true, log.sink()); });
  EXPECT_EQ(str(o), "-1 Windows вернула другой ID; сопряжение отменено");
  o = inRT([&] { return unpairBluetooth(scanner, log.sink()); });
  EXPECT_EQ(str(o), "-1 Windows вернула другой ID, удаление отменено");
  EXPECT_EQ(pc->count("PairAsync"), 0);
  EXPECT_EQ(pc->count("Custom.PairAsync"), 0);
  EXPECT_EQ(pc->count("UnpairAsync"), 0);
  EXPECT_TRUE(pc->paired(scannerID));
}

TEST_F(pairingTest, PairingRefusals) {
  struct Case {
    const char* what;
    std::function<void(sim::simDevice&)> device;
    pairedDevice target;
    bool listedUnpaired;
    std::string want;
  } cases[] = {
      {"no ID", {}, {"", "", "BLE", true}, true, "-1 не выбран сканер"},
      {"not ready", [](auto& d) { d.canPair = false; }, scanner, true,
       "-1 Windows: устройство пока не готово к сопряжению. Включите режим сопряжения сканера и повторите поиск"},
      {"pairing lost",
       {},
       scanner,
       false,
       "-1 Windows больше не подтверждает сопряжение. Обновите список и при необходимости выполните сопряжение"},
      {"unknown device",
       {},
       {"BluetoothLE#gone", "", "BLE", true},
       true,
       "-1 WinRT async status 3, HRESULT 0x80070490"},
      {"wrong kind", [](auto& d) { d.kind = 3; }, scanner, true, "-1 неверный DeviceInformation.Kind: 3"},
      {"handler refused", [](auto& d) { d.refusesHandler = true; }, scanner, true,
       "-1 PairingRequested registration: WinRT slot 9: HRESULT 0x80004002 (E_NOINTERFACE); "
       "rejected=[00000003-0000-0000-c000-000000000046]"},
  };
  for (auto& c : cases) {
    install(withScanner(c.device));
    pairOutcome o = inRT([&] { return ensureBluetoothPair(c.target, c.listedUnpaired, log.sink()); });
    EXPECT_EQ(str(o), c.want) << c.what;
    EXPECT_EQ(pc->count("Custom.PairAsync"), 0) << c.what;
    EXPECT_FALSE(pc->paired(scannerID)) << c.what;
  }
}

TEST_F(pairingTest, RecheckTriesTwiceHalfASecondApart) {
  install(withScanner());
  const Duration before = elapsed();
  bool paired = inRT([&] { return checkPairAfterFailure(scanner, log.sink()); });
  EXPECT_FALSE(paired);
  EXPECT_EQ(log.countPrefix("Windows: повторная проверка ID=" + scannerID + "; IsPaired=false"), 2);
  EXPECT_EQ(elapsed() - before, 50ms + 500ms + 50ms);
}

// After a failed pairing only the exact ID may stand for the pairing: an endpoint that answers the
// re-check with another ID ends it at once, however paired that device is.
TEST_F(pairingTest, RecheckAcceptsOnlyTheSameID) {
  install(withScanner([](auto& d) {
    d.paired = true;
    d.openIDs = {otherID};
  }));
  const Duration before = elapsed();
  bool paired = inRT([&] { return checkPairAfterFailure(scanner, log.sink()); });
  EXPECT_FALSE(paired);
  EXPECT_TRUE(log.has("Windows: повторная проверка ID=" + otherID + "; IsPaired=true")) << log.text();
  EXPECT_EQ(log.countPrefix("Windows: повторная проверка"), 1) << log.text();
  EXPECT_FALSE(log.has("Windows: точный ID уже сопряжён; повторное сопряжение не требуется"));
  EXPECT_EQ(elapsed() - before, 50ms);

  // A pairing that failed with a status that may hide a pairing: the same, through the re-check.
  install(withScanner([](auto& d) {
    d.pairStatus = 19;
    d.pairsAnyway = true;
    d.openIDs = {"", otherID};
  }));
  pairOutcome o = inRT([&] { return ensureBluetoothPair(scanner, true, log.sink()); });
  EXPECT_EQ(str(o), "19 Windows не выполнила сопряжение: Failed (19)");
}

TEST_F(pairingTest, EndpointOpenRetriesWithThePlainCall) {
  install(withScanner([](auto& d) { d.openAEPError = HRESULT(0x80070005); }));
  // The endpoint is released inside the apartment it was opened in.
  const auto [opened, endpoint] = inRT([&] {
    Result<comRef> e = openPairEndpoint(scannerID, 12s, log.sink());
    return std::pair{e.has_value(), e.has_value() && *e};
  });
  ASSERT_TRUE(opened);
  EXPECT_TRUE(endpoint);
  EXPECT_TRUE(log.has("CreateFromIdAsync(AEP): WinRT async status 3, HRESULT 0x80070005; повтор по тому же ID"));
  EXPECT_EQ(pc->count("CreateFromIdAsync " + scannerID), 1);
}

TEST_F(pairingTest, UnpairOutcomes) {
  struct Case {
    const char* what;
    std::function<void(sim::simDevice&)> device;
    std::string id;
    std::string want;
    bool pairedAfter;
  } cases[] = {
      {"unpaired", [](auto& d) { d.paired = true; }, scannerID, "0 <nil>", false},
      {"already unpaired", {}, scannerID, "1 <nil>", false},
      {"refused",
       [](auto& d) {
         d.paired = true;
         d.unpairStatus = 3;
       },
       scannerID, "3 Windows не удалила сопряжение: AccessDenied (3)", true},
      {"no ID", {}, "", "-1 не выбран ID сканера", false},
      {"unknown", {}, "BluetoothLE#gone", "-1 CreateFromIdAsync: WinRT async status 3, HRESULT 0x80070490", false},
      {"hangs",
       [](auto& d) {
         d.paired = true;
         d.unpairDelay = sim::never;
       },
       scannerID, "-1 UnpairAsync: тайм-аут Windows BLE (35s)", true},
  };
  for (auto& c : cases) {
    install(withScanner(c.device));
    logLines lines;
    pairOutcome o = inRT([&] { return unpairBluetooth({c.id, "Scanner", "BLE", false}, lines.sink()); });
    EXPECT_EQ(str(o), c.want) << c.what;
    EXPECT_EQ(pc->paired(scannerID), c.pairedAfter) << c.what;
    if (std::string(c.what) == "already unpaired") {
      EXPECT_TRUE(lines.has("Windows: IsPaired=false для точного выбранного ID"));
      EXPECT_EQ(pc->count("UnpairAsync"), 0);
    }
    if (std::string(c.what) == "unpaired") {
      EXPECT_TRUE(lines.has("Windows: UnpairAsync для ID=" + scannerID));
      EXPECT_TRUE(lines.has("Windows: DeviceUnpairingResultStatus=Unpaired (0)"));
    }
    if (std::string(c.what) == "unknown") {
      EXPECT_TRUE(
          lines.has("CreateFromIdAsync(AEP): WinRT async status 3, HRESULT 0x80070490; повтор без "
                    "дополнительных свойств"));
    }
  }
}

}  // namespace
}  // namespace tavo
