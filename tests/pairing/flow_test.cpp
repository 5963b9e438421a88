// The road of step 1 and the unpairing step on one simulated PC: a baseline listing, the
// operator pairing the scanner in Windows, a refresh that proposes it, the confirmation and
// the removal of the pairing.

#include "fixture.h"
#include "pairing/enumerate.h"
#include "pairing/list.h"
#include "pairing/pair.h"

namespace tavo {
namespace {

const std::string scannerID = "BluetoothLE#BluetoothLE00:1a:7d:da:71:13-c8:47:8c:00:00:01";
const std::string headsetID = "Bluetooth#Bluetooth00:1a:7d:da:71:13-00:11:22:33:44:66";
const std::string keyboardID = "Bluetooth#Bluetooth00:1a:7d:da:71:13-00:11:22:33:44:55";

sim::pcScenario desk() {
  sim::pcScenario s;
  s.devices.push_back(classicDevice(keyboardID, "Keyboard", true));
  auto sc = bleDevice(scannerID, "TAVO Scanner", false);
  sc.nearby = true;
  s.devices.push_back(sc);
  auto hs = classicDevice(headsetID, "Headset", false);
  hs.nearby = true;
  s.devices.push_back(hs);
  return s;
}

struct listing {
  pairListPrep prep;
  bool complete;
};

listing list(pairingTest&, logLines& log, const pairBaseline& baseline, bool initial, const std::string& keep = "") {
  pairRows r = listBluetooth(log.sink());
  bool complete = !r.err;
  return {preparePairList(baseline, r.rows, initial, complete, keep), complete};
}

TEST_F(pairingTest, ScannerPairedBetweenBaselineAndRefreshIsProposed) {
  install(desk());
  listing base = list(*this, log, std::nullopt, true);
  ASSERT_TRUE(base.complete);
  EXPECT_EQ(base.prep.baseline, (pairBaseline{{keyboardID}}));
  EXPECT_EQ(base.prep.index, -1);

  // The operator pairs the scanner in the Windows settings.
  pc->edit([](auto& s) { s.devices[1].paired = true; });
  listing refresh = list(*this, log, base.prep.baseline, false);
  ASSERT_TRUE(refresh.complete);
  EXPECT_EQ(refresh.prep.baseline, base.prep.baseline);
  ASSERT_EQ(refresh.prep.index, 1);  // Keyboard, TAVO Scanner, Headset
  const pairedDevice proposed = refresh.prep.list[1];
  EXPECT_EQ(proposed.ID, scannerID);
  EXPECT_EQ(proposed.label(), "TAVO Scanner [BLE · сопряжён] | …" + scannerID.substr(scannerID.size() - 35));

  // Confirming it keeps the pairing Windows already has; the unpairing step removes it.
  pairOutcome o = inRT([&] { return ensureBluetoothPair(proposed, proposed.Unpaired, log.sink()); });
  EXPECT_EQ(o.status, 3);
  EXPECT_FALSE(o.err);
  EXPECT_EQ(pc->count("Custom.PairAsync"), 0);
  o = inRT([&] { return unpairBluetooth(proposed, log.sink()); });
  EXPECT_EQ(o.status, 0);
  EXPECT_FALSE(o.err);

  // A later listing sees it as nearby and not paired.
  listing after = list(*this, log, base.prep.baseline, false, scannerID);
  EXPECT_EQ(after.prep.index, 2);
  EXPECT_TRUE(after.prep.list[2].Unpaired);
}

TEST_F(pairingTest, TwoNewPairingsProposeNothing) {
  install(desk());
  listing base = list(*this, log, std::nullopt, true);
  pc->edit([](auto& s) { s.devices[1].paired = s.devices[2].paired = true; });
  listing refresh = list(*this, log, base.prep.baseline, false);
  EXPECT_TRUE(refresh.complete);
  EXPECT_EQ(refresh.prep.index, -1);
}

TEST_F(pairingTest, IncompleteBaselineProposesNothingLater) {
  auto s = desk();
  s.bleWatcher.completedAt = sim::never;
  install(s);
  listing base = list(*this, log, std::nullopt, true);
  EXPECT_FALSE(base.complete);
  EXPECT_FALSE(base.prep.baseline);
  pc->edit([](auto& s) {
    s.devices[1].paired = true;
    s.bleWatcher.completedAt = 1s;
  });
  listing refresh = list(*this, log, base.prep.baseline, false);
  EXPECT_TRUE(refresh.complete);
  EXPECT_EQ(refresh.prep.index, -1);
}

TEST_F(pairingTest, PairingTheListedScannerMakesItPairedForTheNextListing) {
  auto s = desk();
  s.devices[1].requests = {{300ms, 1, ""}};
  install(s);
  listing base = list(*this, log, std::nullopt, true);
  const auto& rows = base.prep.list;
  auto it = std::find_if(rows.begin(), rows.end(), [](auto& d) { return d.ID == scannerID; });
  ASSERT_NE(it, rows.end());
  ASSERT_TRUE(it->Unpaired);
  pairOutcome o = inRT([&] { return ensureBluetoothPair(*it, it->Unpaired, log.sink()); });
  EXPECT_EQ(o.status, 0);
  EXPECT_FALSE(o.err);
  listing after = list(*this, log, base.prep.baseline, false, scannerID);
  ASSERT_GE(after.prep.index, 0);
  EXPECT_FALSE(after.prep.list[after.prep.index].Unpaired);
}

}  // namespace
}  // namespace tavo
