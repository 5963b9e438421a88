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
      // 5000 bytes at MTU 247 get 26 answers: NVDS_TYPE, GET_STR_BASE, 2 erases, 22 data frames.
      {"link-lost-returns", 5000, 247, true},
      {"link-lost-returns", 3000, 247, true},        // 1 erase, 13 data frames: answer 16 is the last one's
      {"link-lost-returns", 2820, 247, false},       // 12 data frames: 15 answers
      {"link-lost-returns", 14 * 4096, 247, false},  // answer 16 is the 14th erase's
      {"link-lost-gone", 2000, 247, false},
      {"link-lost-reset", 2000, 247, false},
      {"link-lost-in-erase", 4096, 247, false},
      {"link-lost-in-erase", 4097, 247, true},
      {"link-lost-four-times", 5000, 247, true},
      {"link-lost-four-times", 4000, 247, false},  // 1 erase, 18 data frames: 21 answers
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
  EXPECT_EQ(findFault("link-lost-returns")->reach(2820, 247), "it loses the link with answer 16; this update gets 15");
  EXPECT_EQ(findFault("link-lost-returns")->reach(14 * 4096, 247),
            "it loses the link with answer 16, which answers an erase on this update (14 pages)");
  EXPECT_EQ(findFault("link-lost-in-erase")->reach(4096, 247),
            "it loses the link with the erase of page 2; this update erases 1");
}

// The losses of the resume faults, at the answers the standard update (5000 bytes at MTU 247:
// 2 erases after NVDS_TYPE and GET_STR_BASE, then 22 data frames) reaches half way through its
// data frames, half way through its erases, or at each fifth of its data frames.
TEST(faultCatalogue, WhereTheLinkIsLost) {
  const updateFrames f = framesOf(5000, 247);
  const int head = 2 + int(f.pages), data = int(f.writes);
  struct lossCase {
    const char* fault;
    std::vector<int> afterAnswers;
    Duration backAfter;
    bool restarts;
  } cases[] = {
      {"link-lost-returns", {head + data / 2}, 3s, false},
      {"link-lost-in-erase", {2 + int(f.pages) / 2}, 3s, false},
      {"link-lost-gone", {head + data / 2}, neverCompletes, false},
      {"link-lost-reset", {head + data / 2}, 3s, true},
      {"link-lost-four-times",
       {head + data / 5, head + 2 * data / 5, head + 3 * data / 5, head + 4 * data / 5},
       3s,
       false},
  };
  for (const lossCase& c : cases) {
    worldSetup w = standardWorld();
    findFault(c.fault)->apply(w);
    const std::vector<linkLoss>& got = scanner(w).losses;
    ASSERT_EQ(got.size(), c.afterAnswers.size()) << c.fault;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].afterAnswers, c.afterAnswers[i]) << c.fault << " " << i;
      EXPECT_EQ(got[i].backAfter, c.backAfter) << c.fault << " " << i;
      EXPECT_EQ(got[i].moduleRestarts, c.restarts) << c.fault << " " << i;
    }
    EXPECT_EQ(findFault(c.fault)->scope, faultScope::update) << c.fault;
    EXPECT_EQ(findFault(c.fault)->reach(5000, 247), "") << c.fault;
  }
}

}  // namespace
}  // namespace tavo::sim
