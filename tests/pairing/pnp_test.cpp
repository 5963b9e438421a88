#include "fixture.h"
#include "pairing/pnp.h"

namespace tavo {
namespace {

using rows = std::vector<pairedDevice>;
using strings = std::vector<std::string>;

std::string errOr(const Result<strings>& r) {
  if (!r) return r.error().text;
  std::string out;
  for (auto& s : *r) out += s + ";";
  return out;
}

TEST_F(pairingTest, NodeListRereadWhileItGrows) {
  struct Case {
    std::function<void(sim::configManagerScript&)> script;
    std::string want;
  } cases[] = {
      {[](auto&) {}, "BTHLE\\A;BTHLE\\B;"},
      {[](auto& cm) { cm.growths = 1; }, "BTHLE\\A;BTHLE\\B;BTHLE\\DEV_NEW2\\1;"},
      {[](auto& cm) { cm.growths = 2; }, "BTHLE\\A;BTHLE\\B;BTHLE\\DEV_NEW2\\1;BTHLE\\DEV_NEW3\\1;"},
      {[](auto& cm) { cm.growths = 3; }, "PnP inventory changed repeatedly"},
      {[](auto& cm) { cm.sizeUnwritten = true; }, ""},  // as Wine answers: success, no length
      {[](auto& cm) { cm.sizeResult = 0x1F; }, "CM_Get_Device_ID_List_SizeW: CR=0x1F"},
      {[](auto& cm) { cm.listResult = 0x3B; }, "CM_Get_Device_ID_ListW: CR=0x3B"},
      {[](auto& cm) { cm.nodes.clear(); }, ""},
      // A list of up to 2^20 units is read (here padded with NULs after its end); a longer one is refused.
      {[](auto& cm) { cm.reportedLength = 1u << 20; }, "BTHLE\\A;BTHLE\\B;"},
      {[](auto& cm) { cm.reportedLength = (1u << 20) + 1; }, "unexpected device list size 1048577"},
  };
  for (auto& c : cases) {
    sim::pcScenario s;
    s.cm.nodes = {sim::bthleNode("BTHLE\\A", "BluetoothLE#a"), sim::bthleNode("BTHLE\\B", "BluetoothLE#b", false)};
    c.script(s.cm);
    install(s);
    EXPECT_EQ(errOr(bthleNodes("BTHLE")), c.want);
  }
  EXPECT_EQ(errOr(bthleNodes(std::string("BTH\0LE", 6))), "invalid argument: text contains NUL");
}

TEST_F(pairingTest, AepIdPropertyChecks) {
  auto node = [](std::function<void(sim::cmNode&)> f) {
    sim::cmNode n = sim::bthleNode("BTHLE\\N", "BluetoothLE#ab");
    f(n);
    return n;
  };
  struct Case {
    sim::cmNode n;
    std::string want;
  } cases[] = {
      {node([](auto&) {}), "BluetoothLE#ab"},
      {node([](auto& n) { n.present = false; }), "BluetoothLE#ab"},  // found with the phantom flag
      {node([](auto& n) {
         n.value = sim::aepProperty("X");
         n.value.insert(n.value.end(), {'y', 0, 0, 0});
       }),
       "X"},
      {node([](auto& n) {
         n.value.pop_back();
         n.value.pop_back();
       }),
       "BluetoothLE#ab"},  // no terminator
      {node([](auto& n) { n.type = 0x11; }), "AepId invalid property type/size: 0x11/30"},
      {node([](auto& n) { n.reportedSize = 7; }), "AepId invalid property type/size: 0x12/7"},
      {node([](auto& n) { n.value.clear(); }), "AepId invalid property type/size: 0x12/0"},
      {node([](auto& n) { n.reportedSize = 8194; }), "AepId invalid property type/size: 0x12/8194"},
      {node([](auto& n) { n.propertyResult = 0x25; }), "CM_Get_DevNode_PropertyW(AepId): CR=0x25"},
      {node([](auto& n) { n.locateResult = 0xD; }), "CM_Locate_DevNodeW: CR=0xD"},
      // The buffer holds 4096 UTF-16 units: an AepId of 4095 and its terminator fits, one more does
      // not (the call answers CR_BUFFER_SMALL).
      {node([](auto& n) { n.value = sim::aepProperty(std::string(4095, 'a')); }), std::string(4095, 'a')},
      {node([](auto& n) { n.value = sim::aepProperty(std::string(4096, 'a')); }),
       "CM_Get_DevNode_PropertyW(AepId): CR=0x1A"},
  };
  for (auto& c : cases) {
    sim::pcScenario s;
    s.cm.nodes = {c.n};
    install(s);
    Result<std::string> r = nodeAepID("BTHLE\\N");
    EXPECT_EQ(r ? *r : r.error().text, c.want);
  }
}

TEST_F(pairingTest, CachedPairingsAreVerifiedOnceAndOnlyWhenUnknown) {
  sim::pcScenario s;
  const std::string known = "BluetoothLE#BluetoothLE00:1a:7d:da:71:13-c8:47:8c:00:00:01";
  const std::string listedUnpaired = "BluetoothLE#BluetoothLE00:1a:7d:da:71:13-c8:47:8c:00:00:02";
  const std::string lower = "bluetoothle#bluetoothle00:1a:7d:da:71:13-c8:47:8c:00:00:03";
  const std::string classic = "Bluetooth#Bluetooth00:1a:7d:da:71:13-00:11:22:33:44:55";
  const std::string other = "BluetoothLE#BluetoothLE00:1a:7d:da:71:13-c8:47:8c:00:00:04";
  const std::string gone = "BluetoothLE#BluetoothLE00:1a:7d:da:71:13-c8:47:8c:00:00:05";
  s.devices = {bleDevice(known, "Known", true), bleDevice(listedUnpaired, "Listed", true),
               bleDevice(lower, "Lower", true), classicDevice(classic, "Keyboard", true),
               bleDevice(other, "Other", true)};
  s.devices.back().answersAs = other + "-x";
  s.cm.nodes = {sim::bthleNode("BTHLE\\1", known),   sim::bthleNode("BTHLE\\2", listedUnpaired, false),
                sim::bthleNode("BTHLE\\3", lower),   sim::bthleNode("BTHLE\\3b", lower),  // the same endpoint twice
                sim::bthleNode("BTHLE\\4", classic), sim::bthleNode("BTHLE\\5", other),
                sim::bthleNode("BTHLE\\6", gone)};
  s.cm.nodes.push_back(sim::bthleNode("BTHLE\\7", "x"));
  s.cm.nodes.back().propertyResult = 0x25;
  install(s);
  const rows knownRows = {{known, "Known", "BLE", false}, {listedUnpaired, "Listed", "BLE", true}};
  pairRows r = inRT([&] { return cachedPairedBLE(knownRows, log.sink()); });
  EXPECT_EQ(r.rows, (rows{{listedUnpaired, "Listed", "BLE", false}, {lower, "Lower", "BLE", false}}));
  EXPECT_EQ(text(r.err), other + ": AEP ID mismatch\n" + gone + ": WinRT async status 3, HRESULT 0x80070490");
  EXPECT_EQ(pc->calls(), (strings{
                             "CM_Locate_DevNodeW BTHLE\\1",
                             "CM_Locate_DevNodeW BTHLE\\2",
                             "CreateFromIdAsync(AEP) " + listedUnpaired,
                             "CM_Locate_DevNodeW BTHLE\\3",
                             "CreateFromIdAsync(AEP) " + lower,
                             "CM_Locate_DevNodeW BTHLE\\3b",
                             "CM_Locate_DevNodeW BTHLE\\4",
                             "CM_Locate_DevNodeW BTHLE\\5",
                             "CreateFromIdAsync(AEP) " + other,
                             "CM_Locate_DevNodeW BTHLE\\6",
                             "CreateFromIdAsync(AEP) " + gone,
                             "CreateFromIdAsync " + gone,
                             "CM_Locate_DevNodeW BTHLE\\7",
                         }));
  EXPECT_TRUE(log.has("Windows BLE / PnP: BTHLE devnodes=8 (present and nonpresent)"));
  EXPECT_TRUE(log.has("Windows BLE / PnP: BTHLE\\4; AEP=" + classic));
  EXPECT_TRUE(log.has("Windows BLE / PnP: BTHLE\\7; CM_Get_DevNode_PropertyW(AepId): CR=0x25"));
  EXPECT_TRUE(log.has("Windows BLE / PnP: " + other + "; ERROR=AEP ID mismatch"));
  EXPECT_TRUE(log.has("Windows BLE / PnP: Lower; ID=" + lower + "; IsPaired=true"));
  EXPECT_TRUE(log.has("Windows BLE / PnP: additional verified pairings=2")) << log.text();
}

// Two endpoints, each first refused as an association endpoint after 3 s and then opened by the
// plain call after 3 s more, fill the 12 s to the instant (each call gets half the time left, at
// most 3 s). The third node is read, its share of no time left is nothing, and the walk ends there
// without an error: the deadline has not passed.
TEST_F(pairingTest, CachedVerificationEndsWithoutErrorWhenNoTimeIsLeft) {
  sim::pcScenario s;
  for (int i = 1; i <= 3; ++i) {
    std::string id = "BluetoothLE#late" + std::to_string(i);
    auto d = bleDevice(id, "U" + std::to_string(i), true);
    d.openDelay = 3s;
    d.openAEPError = HRESULT(0x80070490);
    s.devices.push_back(d);
    s.cm.nodes.push_back(sim::bthleNode("BTHLE\\" + std::to_string(i), id));
  }
  install(s);
  const Duration start = elapsed();
  pairRows r = inRT([&] { return cachedPairedBLE({}, log.sink()); });
  EXPECT_EQ(elapsed() - start, 12s);
  EXPECT_EQ(text(r.err), "<nil>");
  EXPECT_EQ(r.rows.size(), 2u);
  EXPECT_EQ(pc->count("CreateFromIdAsync(AEP) "), 2);
  EXPECT_TRUE(log.has("Windows BLE / PnP: BTHLE\\3; AEP=BluetoothLE#late3")) << log.text();
  EXPECT_TRUE(log.has("Windows BLE / PnP: additional verified pairings=2"));
}

TEST_F(pairingTest, CachedVerificationStaysWithinItsBudget) {
  sim::pcScenario s;
  for (int i = 1; i <= 4; ++i) {
    std::string id = "BluetoothLE#slow" + std::to_string(i);
    auto d = bleDevice(id, "", true);
    d.openDelay = sim::never;
    s.devices.push_back(d);
    s.cm.nodes.push_back(sim::bthleNode("BTHLE\\" + std::to_string(i), id));
  }
  install(s);
  pairRows r = inRT([&] { return cachedPairedBLE({}, log.sink()); });
  // Each endpoint gets half the time left, at most 3 s, for each of its two calls.
  const std::string e = text(r.err);
  EXPECT_TRUE(
      e.starts_with("BluetoothLE#slow1: тайм-аут Windows BLE (3s)\n"
                    "BluetoothLE#slow2: тайм-аут Windows BLE (2.9"))
      << e;
  EXPECT_TRUE(e.ends_with("s)\nPnP AEP verification time limit")) << e;
  EXPECT_TRUE(r.rows.empty());
  EXPECT_EQ(pc->count("CreateFromIdAsync(AEP) "), 2);
  EXPECT_GE(elapsed(), 12s);
  EXPECT_LT(elapsed(), 12s + 100ms);
}

}  // namespace
}  // namespace tavo
