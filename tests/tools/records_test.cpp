// The records a later run reads back (--skip-updated): the strict JSON reader and what a report
// folder may be made to hold.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "evidence.h"
#include "json_read.h"
#include "report.h"
#include "support/update.h"

namespace tavo {
namespace {

TEST(TavoOtaJson, ReadsStrictJSON) {
  struct {
    std::string text;
    bool ok;
  } cases[] = {
      {R"({"a": [1, -2.5e3, true, false, null, "x"], "b": {}})", true},
      {R"("\u00e9\ud83d\ude00\n\"")", true},
      {" [ ] ", true},
      {"0", true},
      {"", false},
      {"{", false},
      {R"({"a": 1,})", false},
      {"[1,]", false},
      {"{'a': 1}", false},
      {"01", false},
      {"1.", false},
      {"-", false},
      {"1e999", false},
      {"[1] [2]", false},
      {R"("\ud800")", false},
      {R"("\udc00x")", false},
      {R"("\x")", false},
      {"\"a\nb\"", false},
      {"\"\xE9\"", false},
      {"\"\xEF\xBF\xBD\"", true},
      {"nul", false},
      {"truex", false},
      {std::string(jsonDepthLimit, '[') + std::string(jsonDepthLimit, ']'), true},
      {std::string(jsonDepthLimit + 2, '[') + std::string(jsonDepthLimit + 2, ']'), false},
      {std::string(100000, '['), false},
  };
  for (const auto& k : cases) {
    Result<jsonValue> v = parseJSON(k.text);
    EXPECT_EQ(bool(v), k.ok) << k.text.substr(0, 80) << (v ? "" : ": " + v.error().text);
  }
  Result<jsonValue> v = parseJSON(R"({"s": "\u00e9\ud83d\ude00", "n": 3, "f": 2.5, "b": true, "s": "last"})");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->textAt("s"), "last") << "a repeated name: the last one";
  EXPECT_EQ(v->integerAt("n"), 3);
  EXPECT_EQ(v->integerAt("f"), std::nullopt) << "not a whole number";
  EXPECT_EQ(v->boolAt("b"), true);
  EXPECT_EQ(v->textAt("n"), std::nullopt) << "a number is no text";
  EXPECT_EQ(parseJSON(R"(["\u00e9\ud83d\ude00"])")->items[0].text, "\xC3\xA9\xF0\x9F\x98\x80");
}

TEST(TavoOtaJson, IsoInstants) {
  EXPECT_EQ(isoInstant("1970-01-01T00:00:00Z"), 0);
  EXPECT_EQ(isoInstant("1970-01-01T03:00:00+03:00"), 0);
  EXPECT_EQ(isoInstant("1969-12-31T23:30:00-00:30"), 0);
  EXPECT_EQ(isoInstant("2027-01-04T19:05:12.250+00:00"), 1799089512250);
  EXPECT_EQ(isoInstant("2027-01-04T19:05:12.2+00:00"), 1799089512200);
  for (const char* bad :
       {"2027-01-04 19:05:12+00:00", "2027-02-30T00:00:00Z", "2027-01-04T19:05:12", "2027-01-04T24:00:00Z",
        "2027-01-04T19:05:12.+00:00", "2027-01-04T19:05:12+0000", "2027-01-04T19:05:12+00:00x", ""})
    EXPECT_EQ(isoInstant(bad), std::nullopt) << bad;
}

constexpr uint64_t unitA = 0xC8478C1A2B3Cu, unitB = 0xC8478C1A2B3Du;
const std::string imageSha(64, 'a'), otherSha(64, 'b');

unitRecord record(std::string path, int64_t at, std::string outcome = "updated", std::string sha = imageSha,
                  bool reboot = true, int tryNo = 1) {
  unitRecord r;
  r.run = path.substr(0, path.find('/'));
  r.path = std::move(path);
  r.at = at;
  r.outcome = std::move(outcome);
  r.sha256 = std::move(sha);
  r.rebootConfirmed = reboot;
  r.exitStatus = r.outcome == "updated" || r.outcome == "skipped" ? 0 : r.outcome == "not-updated" ? 1 : 3;
  r.tryNo = tryNo;
  return r;
}

// The latest record decides, and a doubt never skips.
TEST(TavoOtaEvidence, TheLatestRecordDecides) {
  struct {
    const char* name;
    std::vector<unitRecord> records;  // of unit A
    std::optional<std::string> holds;
  } cases[] = {
      {"no record", {}, std::nullopt},
      {"updated with this image", {record("R1/a.json", 100)}, "R1/a.json"},
      {"REBOOT not confirmed", {record("R1/a.json", 100, "updated", imageSha, false)}, std::nullopt},
      {"another image", {record("R1/a.json", 100, "updated", otherSha)}, std::nullopt},
      {"failed since", {record("R1/a.json", 100), record("R2/a.json", 200, "failed-after-erase")}, std::nullopt},
      {"not updated since: the module as it was",
       {record("R1/a.json", 100), record("R2/a.json", 200, "not-updated")},
       std::nullopt},
      {"another image since", {record("R1/a.json", 100), record("R2/a.json", 200, "updated", otherSha)}, std::nullopt},
      {"this image again since",
       {record("R2/a.json", 200, "updated", otherSha), record("R3/a.json", 300)},
       "R3/a.json"},
      {"failed, then updated", {record("R1/a.json", 100, "failed-after-erase"), record("R2/a.json", 200)}, "R2/a.json"},
      {"skipped since: passed over", {record("R1/a.json", 100), record("R2/a.json", 200, "skipped")}, "R1/a.json"},
      {"only skipped", {record("R2/a.json", 200, "skipped")}, std::nullopt},
      {"one run's last try, written at the same moment",
       {record("R1/a.json", 100, "not-updated"), record("R1/a.try2.json", 100, "updated", imageSha, true, 2)},
       "R1/a.try2.json"},
      {"two runs at the same moment, one failed",
       {record("R1/a.json", 100), record("R2/a.json", 100, "failed-after-erase")},
       std::nullopt},
      {"two runs at the same moment, both updated", {record("R1/a.json", 100), record("R2/a.json", 100)}, "R1/a.json"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    updateEvidence e;
    for (const unitRecord& r : k.records) e.add(unitA, r);
    e.add(unitB, record("R9/b.json", 900, "failed-after-erase"));  // another unit's records count not
    EXPECT_EQ(e.holds(unitA, imageSha), k.holds);
  }
}

// The records on disk are outside input: a file that is no record this run can trust is left
// out and counted, whatever it holds, and proves nothing.
TEST(TavoOtaEvidence, RecordsAreOutsideInput) {
  // A record as a run writes it.
  const auto written = [](const std::string& run, const std::string& mac, int tryNo = 1) {
    runReport r;
    r.runID = run;
    r.file.sha256 = imageSha;
    r.targetMAC = mac;
    r.outcome = "updated";
    r.exitStatus = 0;
    r.rebootConfirmed = true;
    r.start = r.end = "2027-01-04T19:05:12+00:00";
    r.written = "2027-01-04T19:05:12.250+00:00";
    r.tryNo = tryNo;
    return reportJSON(r);
  };
  const std::string run = "20270104T190500Z-0000000a", mac = "C8:47:8C:1A:2B:3C";
  const auto put = [](const std::filesystem::path& p, const std::string& text) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
  };
  struct {
    const char* name;
    std::function<void(const std::filesystem::path& dir)> make;
    bool holds;
    int ignored;
  } cases[] = {
      {"a record as written", [&](const auto& d) { put(d / run / "C8-47-8C-1A-2B-3C.json", written(run, mac)); }, true,
       0},
      {"a later try's", [&](const auto& d) { put(d / run / "C8-47-8C-1A-2B-3C.try2.json", written(run, mac, 2)); },
       true, 0},
      {"not JSON", [&](const auto& d) { put(d / run / "C8-47-8C-1A-2B-3C.json", written(run, mac) + "}"); }, false, 1},
      {"cut short",
       [&](const auto& d) {
         const std::string w = written(run, mac);
         put(d / run / "C8-47-8C-1A-2B-3C.json", w.substr(0, w.size() / 2));
       },
       false, 1},
      {"binary", [&](const auto& d) { put(d / run / "C8-47-8C-1A-2B-3C.json", std::string("\0\xFF\x01", 3)); }, false,
       1},
      {"nested past the limit",
       [&](const auto& d) { put(d / run / "C8-47-8C-1A-2B-3C.json", std::string(100000, '[')); }, false, 1},
      {"its run another folder's",
       [&](const auto& d) { put(d / "20270104T190600Z-0000000b" / "C8-47-8C-1A-2B-3C.json", written(run, mac)); },
       false, 1},
      {"another unit's, under this unit's name",
       [&](const auto& d) { put(d / run / "C8-47-8C-1A-2B-3C.json", written(run, "C8:47:8C:1A:2B:3D")); }, false, 1},
      {"a later try's name on a first try",
       [&](const auto& d) { put(d / run / "C8-47-8C-1A-2B-3C.try2.json", written(run, mac)); }, false, 1},
      {"another tool's",
       [&](const auto& d) {
         std::string w = written(run, mac);
         w.replace(w.find("\"tavo-ota\""), 10, "\"other-ota\"");
         put(d / run / "C8-47-8C-1A-2B-3C.json", w);
       },
       false, 1},
      {"a link to a record",
       [&](const auto& d) {
         put(d / "elsewhere" / "x.json", written(run, mac));
         std::filesystem::create_directories(d / run);
         std::filesystem::create_symlink(d / "elsewhere" / "x.json", d / run / "C8-47-8C-1A-2B-3C.json");
       },
       false, 1},
      {"a run's folder that is a link",
       [&](const auto& d) {
         put(d / "real" / "C8-47-8C-1A-2B-3C.json", written(run, mac));
         std::filesystem::create_directory_symlink(d / "real", d / run);
       },
       false, 1},
      {"larger than a record may be",
       [&](const auto& d) {
         put(d / run / "C8-47-8C-1A-2B-3C.json", written(run, mac));
         std::filesystem::resize_file(d / run / "C8-47-8C-1A-2B-3C.json", recordReadLimit + 1);
       },
       false, 1},
      {"a folder of that name",
       [&](const auto& d) { std::filesystem::create_directories(d / run / "C8-47-8C-1A-2B-3C.json"); }, false, 1},
      {"the summary and other files: no records",
       [&](const auto& d) {
         put(d / run / "summary.json", written(run, mac));
         put(d / run / "c8-47-8c-1a-2b-3c.json", written(run, mac));
         put(d / run / "C8-47-8C-1A-2B-3C.try1.json", written(run, mac));
         put(d / "C8-47-8C-1A-2B-3C.json", written(run, mac));
       },
       false, 0},
      {"no folder at all", [](const auto&) {}, false, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    test::scratchDir dir;
    const std::filesystem::path d = dir.path / "reports";
    k.make(d);
    const updateEvidence e = updateEvidence::read(d.string());
    EXPECT_EQ(e.holds(unitA, imageSha).has_value(), k.holds) << e.firstIgnored();
    EXPECT_EQ(e.ignored(), k.ignored) << e.firstIgnored();
  }
}

}  // namespace
}  // namespace tavo
