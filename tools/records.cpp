#include "records.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "app/wall.h"
#include "picture.h"
#include "station_picture.h"
#include "view.h"

namespace tavo {
namespace {

std::string inFolder(const std::string& folder, const std::string& name) {
  const std::filesystem::path p = std::filesystem::path(std::u8string(folder.begin(), folder.end())) /
                                  std::filesystem::path(std::u8string(name.begin(), name.end()));
  const std::u8string u8 = p.u8string();
  return std::string(u8.begin(), u8.end());
}

}  // namespace

Result<std::unique_ptr<runRecords>> runRecords::open(const cliArgs& a, const std::string& runID) {
  std::unique_ptr<runRecords> r(new runRecords);
  r->runID_ = runID;
  if (!a.report.empty()) {
    Result<reportPlace> place = checkReportPath(a.report, a.file, a.overwrite);
    if (!place) return fail(place.error());
    r->file_ = *place;
  }
  if (!a.reportDir.empty()) {
    Result<std::string> folder = openRunFolder(a.reportDir, runID);
    if (!folder) return fail(folder.error());
    r->folder_ = *folder;
  }
  if (a.dryRun) {
    // The places were checked as a run checks them; nothing of a dry run is recorded there.
    if (!r->folder_.empty()) {
      std::error_code ec;
      std::filesystem::remove(std::filesystem::path(std::u8string(r->folder_.begin(), r->folder_.end())), ec);
    }
    r->folder_.clear();
    r->file_.reset();
  }
  return r;
}

void runRecords::begin(stationSummary head) {
  std::lock_guard lk(mu_);
  summary_ = std::move(head);
  summary_.runID = runID_;
}

void runRecords::writeSummaryLocked(consoleView& v) {
  if (folder_.empty()) return;
  const reportPlace place{inFolder(folder_, "summary.json"), false};
  if (Status w = writeReport(place, summaryJSON(summary_)); !w) v.warn(w.error().text);
  // Its picture beside it, rewritten with it.
  const stationPicture picture = pictureOf(summary_, searches_, finished_.value_or(clock().now()));
  if (Status w = writeReport({inFolder(folder_, "summary.html"), false}, summaryHTML(picture)); !w)
    v.warn(w.error().text);
}

void runRecords::searched(const std::string& mac, TimePoint from, TimePoint to) {
  std::lock_guard lk(mu_);
  searches_[mac] = {from, to};
}

std::string runRecords::writeUnitLocked(const runReport& r, consoleView& v) {
  std::string written;
  if (file_) {
    if (Status w = writeReport(*file_, reportJSON(r)); !w) v.warn(w.error().text);
    else written = file_->path;
  }
  if (folder_.empty()) return written;
  const reportPlace place{inFolder(folder_, unitReportName(r.targetMAC.empty() ? "no-target" : r.targetMAC, r.tryNo)),
                          false};
  if (Status w = writeReport(place, reportJSON(r)); !w) v.warn(w.error().text);
  else written = place.path;
  return written;
}

void runRecords::unitLeaks(int position, std::optional<std::string> leaks, consoleView& v) {
  std::lock_guard lk(mu_);
  for (auto& [at, r] : ended_) {
    if (at != position || r.leaks == leaks) continue;
    // Its `written` stays the unit's end: --skip-updated orders a unit's records by it.
    r.leaks = leaks;
    writeUnitLocked(r, v);
  }
}

std::string runRecords::unitEnded(const runReport& r, int position, consoleView& v) {
  std::lock_guard lk(mu_);
  runReport& kept = ended_.emplace_back(position, r).second;
  kept.runID = runID_;
  kept.written = isoComputerTimeMillis();
  const std::string written = writeUnitLocked(kept, v);
  if (folder_.empty()) return written;
  summary_.units.clear();
  std::vector<const std::pair<int, runReport>*> byStart;
  for (const auto& e : ended_) byStart.push_back(&e);
  std::ranges::sort(byStart, {}, [](const auto* e) { return e->first; });
  for (const auto* e : byStart) summary_.units.push_back(&e->second);
  writeSummaryLocked(v);
  return written;
}

void runRecords::finish(int exitStatus, bool interrupted, std::optional<bool> countReached, const std::string& leaks,
                        const std::string& end, consoleView& v) {
  std::lock_guard lk(mu_);
  summary_.exitStatus = exitStatus;
  summary_.interrupted = interrupted;
  summary_.countReached = countReached;
  summary_.leaks = leaks;
  summary_.end = end;
  summary_.complete = true;
  finished_ = clock().now();
  writeSummaryLocked(v);
}

}  // namespace tavo
