#include <gtest/gtest.h>

#include <set>

#include "sim/world/faults.h"

namespace tavo::sim {
namespace {

TEST(faultCatalogue, NamesAreUniqueAndDescribed) {
  std::set<std::string> names;
  for (const faultEdit& f : faultCatalogue()) {
    EXPECT_TRUE(names.insert(f.name).second) << f.name;
    EXPECT_FALSE(std::string(f.about).empty()) << f.name;
    EXPECT_EQ(findFault(f.name), &f);
  }
  EXPECT_EQ(findFault("no-such-fault"), nullptr);
}

TEST(faultCatalogue, ScopeOfEachGroup) {
  EXPECT_EQ(findFault("no-advert")->scope, faultScope::search);
  EXPECT_EQ(findFault("watcher-stop-hangs")->scope, faultScope::search);
  EXPECT_EQ(findFault("pair-access-denied")->scope, faultScope::pairing);
  EXPECT_EQ(findFault("unpair-never-ends")->scope, faultScope::pairing);
  EXPECT_EQ(findFault("device-absent")->scope, faultScope::update);
  EXPECT_EQ(findFault("device-close-hangs")->scope, faultScope::update);
}

TEST(faultCatalogue, ApplyStopsAtTheFirstUnknownName) {
  worldSetup w = standardWorld();
  const std::vector<std::string> names{"device-absent", "nope", "notify-stops"};
  Status s = applyFaults(w, names);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().text, "unknown fault: nope");
  EXPECT_FALSE(scanner(w).present);
  EXPECT_FALSE(scanner(w).notifyLimit);
}

TEST(faultCatalogue, FaultsCombine) {
  worldSetup w = standardWorld();
  const std::vector<std::string> names{"data-unreachable", "nvds-write-fails", "base-late"};
  ASSERT_TRUE(applyFaults(w, names));
  EXPECT_EQ(scanner(w).frameFaults.size(), 2u);
  EXPECT_EQ(scanner(w).module.faults.size(), 1u);
}

// Faults of the search, of Windows' pairing and of the link edit their own parts of one world.
TEST(faultCatalogue, FaultsOfEveryPartCombine) {
  worldSetup w = standardWorld();
  const std::vector<std::string> names{"adapter-off", "pair-pin-request", "unpair-fails", "device-absent"};
  ASSERT_TRUE(applyFaults(w, names));
  EXPECT_EQ(w.ble.watcher.abortAt, 1s);
  EXPECT_FALSE(scanner(w).present);
  for (const simDevice& d : w.pc.devices) {
    const bool isScanner = d.id == scannerID;
    EXPECT_EQ(d.unpairStatus, isScanner ? abi::DeviceUnpairingResultStatus::Failed : 0) << d.name;
    ASSERT_EQ(d.requests.size(), isScanner ? 1u : 0u) << d.name;
    if (isScanner) {
      EXPECT_EQ(d.requests[0].kind, 2u);
    }
  }
}

// Frames of an update: 5000 bytes at MTU 247 are 2 pages and 22 blocks of 235; at MTU 23, 455
// blocks of 11.
TEST(faultCatalogue, FramesOfAnUpdate) {
  EXPECT_EQ(framesOf(5000, 247).pages, 2u);
  EXPECT_EQ(framesOf(5000, 247).writes, 22u);
  EXPECT_EQ(framesOf(5000, 247).total(), 27u);
  EXPECT_EQ(framesOf(5000, 23).writes, 455u);
  EXPECT_EQ(framesOf(1, 517).writes, 1u);
}

// A fault that needs more of the update than it has says so, and takes effect otherwise.
TEST(faultCatalogue, ReachOfAFault) {
  struct reachCase {
    const char* fault;
    uint64_t size;
    int mtu;
    bool reaches;
  } cases[] = {
      {"data-no-answer", 940, 247, false},  // 4 blocks
      {"data-no-answer", 941, 247, true},   // the 5th block exists
      {"data-no-answer", 45, 23, true},     // 11 bytes a block: 5 blocks
      {"erase-no-answer", 4096, 247, false},
      {"erase-no-answer", 4097, 247, true},
      {"notify-stops", 3000, 247, true},   // 2 + 1 + 13 answers
      {"notify-stops", 1000, 247, false},  // 2 + 1 + 5 answers
      {"stall", 3000, 247, true},
      {"stall", 2000, 247, false},
      {"mtu-drop", 235, 247, false},  // 4 writes
      {"mtu-drop", 1000, 247, true},
      {"device-absent", 1, 23, true},
      {"watcher-stop-hangs", 1, 23, true},  // the search and the pairing come before any update
      {"unpair-never-ends", 1, 23, true},
  };
  for (const reachCase& c : cases) {
    const faultEdit* f = findFault(c.fault);
    ASSERT_NE(f, nullptr) << c.fault;
    const std::string why = f->reach ? f->reach(c.size, c.mtu) : std::string();
    EXPECT_EQ(why.empty(), c.reaches) << c.fault << " " << c.size << ": " << why;
  }
  EXPECT_EQ(findFault("data-no-answer")->reach(940, 247), "it acts on data frame 5; this update sends 4");
}

}  // namespace
}  // namespace tavo::sim
