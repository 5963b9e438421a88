#include <gtest/gtest.h>

#include "devices/paired.h"
#include "pairing/list.h"
#include "pairing/multisz.h"
#include "pairing/status.h"

namespace tavo {
namespace {

pairedDevice dev(std::string id, std::string name, std::string transport, bool unpaired = false) {
  return {std::move(id), std::move(name), std::move(transport), unpaired};
}

TEST(Label, Shapes) {
  const std::string id35(35, 'a');
  const std::string id36 = "B" + id35;
  std::string ya35;
  for (int i = 0; i < 35; ++i) ya35 += "я";
  struct Case {
    pairedDevice d;
    std::string want;
  } cases[] = {
      {dev("BluetoothLE#x", "Scanner", "BLE"), "Scanner [BLE · сопряжён] | BluetoothLE#x"},
      {dev("id", " \t \t", "Classic", true), "Без имени [Classic · не сопряжён] | id"},
      {dev("id", "", "BLE"), "Без имени [BLE · сопряжён] | id"},
      {dev("id", "  Tavo \t\u3000 Scan\u00a0 ", "BLE"), "Tavo Scan [BLE · сопряжён] | id"},
      {dev(id35, "S", "BLE"), "S [BLE · сопряжён] | " + id35},
      {dev(id36, "S", "BLE"), "S [BLE · сопряжён] | …" + id35},
      // Code points, not bytes: 36 Cyrillic letters keep their last 35.
      {dev("Ж" + ya35, "S", "BLE"), "S [BLE · сопряжён] | …" + ya35},
      // Invalid bytes count one code point each and are kept as they are.
      {dev("\xff" + id35, "N\xfe", "BLE"), "N\xfe [BLE · сопряжён] | …" + id35},
  };
  for (const auto& c : cases) EXPECT_EQ(c.d.label(), c.want) << c.d.ID;
}

TEST(NormalizePaired, MergeRules) {
  // Unpaired named report, then a paired nameless one: the paired row wins, the name stays.
  auto r = normalizePaired({dev("X", "Scanner", "Classic", true), dev("X", "", "BLE")});
  EXPECT_EQ(r, (std::vector{dev("X", "Scanner", "BLE")}));

  // Paired twice, the first nameless: only the name is taken from the later row.
  r = normalizePaired({dev("X", "", "Classic"), dev("X", "Scanner", "BLE")});
  EXPECT_EQ(r, (std::vector{dev("X", "Scanner", "Classic")}));

  // A later unpaired report never downgrades, nor renames a named row.
  r = normalizePaired({dev("X", "A", "Classic"), dev("X", "B", "BLE", true)});
  EXPECT_EQ(r, (std::vector{dev("X", "A", "Classic")}));

  // Paired replaces unpaired with its own name when it has one.
  r = normalizePaired({dev("X", "Old", "Classic", true), dev("X", "New", "BLE")});
  EXPECT_EQ(r, (std::vector{dev("X", "New", "BLE")}));

  EXPECT_TRUE(normalizePaired({}).empty());
  EXPECT_TRUE(normalizePaired({dev("", "Nameless ID", "BLE")}).empty());
}

TEST(NormalizePaired, OrderAndInputUntouched) {
  const std::vector<pairedDevice> in = {
      dev("u1", "A", "BLE", true), dev("p3", "", "BLE"),  dev("p2", "", "BLE"),       dev("p1", "b", "BLE"),
      dev("p0", "B", "BLE"),       dev("p4", "B", "BLE"), dev("u0", "", "BLE", true),
  };
  const auto copy = in;
  auto r = normalizePaired(in);
  std::vector<std::string> ids;
  for (auto& d : r) ids.push_back(d.ID);
  // Byte order: "B" < "b"; equal names fall back to the ID.
  EXPECT_EQ(ids, (std::vector<std::string>{"p0", "p4", "p1", "p2", "p3", "u1", "u0"}));
  EXPECT_EQ(in, copy);
}

TEST(PreparePairList, Baseline) {
  const std::vector<pairedDevice> list = {dev("a", "A", "BLE"), dev("b", "B", "BLE", true)};
  auto r = preparePairList(std::nullopt, list, true, true, "");
  ASSERT_TRUE(r.baseline);
  EXPECT_EQ(*r.baseline, (std::set<std::string>{"a"}));
  EXPECT_EQ(r.index, -1);

  r = preparePairList(std::set<std::string>{"z"}, list, true, false, "");
  EXPECT_FALSE(r.baseline);  // an incomplete baseline listing leaves none

  r = preparePairList(std::nullopt, {}, true, true, "");
  ASSERT_TRUE(r.baseline);  // empty but present
  EXPECT_TRUE(r.baseline->empty());
  EXPECT_EQ(r.index, -1);

  // A refresh keeps what it was given, absent or not.
  r = preparePairList(std::set<std::string>{"z"}, list, false, true, "");
  EXPECT_EQ(r.baseline, (pairBaseline{{"z"}}));
  r = preparePairList(std::nullopt, list, false, true, "");
  EXPECT_FALSE(r.baseline);
}

TEST(PreparePairList, Preselection) {
  const pairBaseline base = std::set<std::string>{"old"};
  const auto old = dev("old", "Old", "BLE");
  const auto n1 = dev("n1", "N1", "BLE");
  const auto n2 = dev("n2", "N2", "Classic");
  const auto unp = dev("u", "U", "BLE", true);
  struct Case {
    const char* what;
    pairBaseline baseline;
    std::vector<pairedDevice> list;
    bool initial, complete;
    std::string keep;
    int want;
  } cases[] = {
      // Indices are those of the ordered list (N1 N2 Old U).
      {"one new pairing", base, {old, unp, n1}, false, true, "", 0},
      {"two new pairings", base, {old, n1, n2}, false, true, "", -1},
      {"none new", base, {old, unp}, false, true, "", -1},
      {"absent baseline", std::nullopt, {old, n1}, false, true, "", -1},
      {"empty baseline", pairBaseline{std::set<std::string>{}}, {n1}, false, true, "", 0},
      {"incomplete refresh", base, {old, n1}, false, false, "", -1},
      {"initial listing", base, {old, n1}, true, true, "", -1},
      {"keep wins", base, {old, n1}, false, true, "old", 1},
      {"keep unpaired", base, {old, unp}, false, true, "u", 1},
      {"keep gone", base, {old, n1}, false, true, "gone", -1},
      {"keep is exact", base, {old, n1}, false, true, "OLD", -1},
      {"keep on baseline listing", std::nullopt, {old, n1}, true, false, "n1", 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(preparePairList(c.baseline, c.list, c.initial, c.complete, c.keep).index, c.want) << c.what;
}

TEST(StatusText, Tables) {
  EXPECT_EQ(pairStatusText(0), "Paired (0)");
  EXPECT_EQ(pairStatusText(3), "AlreadyPaired (3)");
  EXPECT_EQ(pairStatusText(11), "ProtectionLevelCouldNotBeMet (11)");
  EXPECT_EQ(pairStatusText(19), "Failed (19)");
  EXPECT_EQ(pairStatusText(20), "Unknown (20)");
  EXPECT_EQ(pairStatusText(-1), "Unknown (-1)");
  EXPECT_EQ(unpairStatusText(0), "Unpaired (0)");
  EXPECT_EQ(unpairStatusText(2), "OperationAlreadyInProgress (2)");
  EXPECT_EQ(unpairStatusText(4), "Failed (4)");
  EXPECT_EQ(unpairStatusText(5), "Unknown (5)");
  EXPECT_EQ(unpairStatusText(-2147483647 - 1), "Unknown (-2147483648)");
}

TEST(DecodeMultiSZ, Cases) {
  using V = std::vector<std::string>;
  struct Case {
    std::u16string buf;
    V want;
  } cases[] = {
      {std::u16string(u"A\0B\0\0", 5), V{"A", "B"}},
      {std::u16string(u"\0A\0\0", 4), V{}},
      {u"AB", V{}},
      {std::u16string(u"A\0BC", 4), V{"A"}},        // units after the last NUL are not used
      {std::u16string(u"A\0B\0", 4), V{"A", "B"}},  // the end of the buffer ends the list
      {std::u16string(u"A\0\0C\0\0", 6), V{"A"}},
      {std::u16string(u"\u0416\xD800x\0\0", 5), V{"Ж\uFFFDx"}},
      {u"", V{}},
  };
  for (const auto& c : cases) EXPECT_EQ(decodeMultiSZ(c.buf), c.want) << c.buf.size();
}

}  // namespace
}  // namespace tavo
