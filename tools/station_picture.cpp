#include "station_picture.h"

#include <filesystem>

namespace tavo {
namespace {

double seconds(Duration d) { return std::chrono::duration<double>(d).count(); }

std::string baseNameOf(const std::string& path) {
  const std::u8string u8 = std::filesystem::path(std::u8string(path.begin(), path.end())).filename().u8string();
  return std::string(u8.begin(), u8.end());
}

}  // namespace

stationPicture pictureOf(const stationSummary& s,
                         const std::map<std::string, std::pair<TimePoint, TimePoint>>& searches, TimePoint until) {
  stationPicture p;
  p.id = s.runID;
  p.start = s.start;
  p.end = s.end;
  p.seconds = seconds(until - s.origin);
  p.host = s.host;
  p.tag = s.tag;
  p.imageName = baseNameOf(s.file.path);
  p.imageSize = s.file.size;
  p.imageSha256 = s.file.sha256;
  p.complete = s.complete;
  p.exitStatus = s.exitStatus.value_or(0);
  for (const runReport* r : s.units) {
    pictureUnit u;
    u.mac = r->targetMAC;
    u.name = r->targetName;
    u.outcome = outcomeOfToken(r->outcome).value_or(pictureUnit::outcomeKind::notUpdated);
    u.exitStatus = r->exitStatus;
    u.error = r->error;
    u.resumes = r->resumes;
    u.rebootConfirmed = r->rebootConfirmed;
    u.flashTouched = r->flashTouched;
    u.interrupted = r->interrupted;
    u.watchdogAlarm = r->alarm;
    u.cleanupHung = r->cleanupHung;
    if (r->endedAt != TimePoint{}) u.end = seconds(r->endedAt - s.origin);
    // The station's search comes before the unit's own road (whose stages then begin with its
    // connection); a unit that searched for itself has the search among its own stages.
    const bool ownSearch = !r->stages.empty() && r->stages.front().name == "search";
    if (auto found = searches.find(r->targetMAC); found != searches.end() && !ownSearch && r->tryNo == 1)
      u.stages.push_back({pictureStage::kind::search, seconds(found->second.first - s.origin),
                          seconds(found->second.second - found->second.first)});
    for (const stageTime& st : r->stages) {
      const std::optional<pictureStage::kind> k = stageOfToken(st.name);
      if (!k) continue;
      const TimePoint end = st.end == TimePoint{} ? r->endedAt : st.end;
      u.stages.push_back({*k, seconds(st.start - s.origin), std::max(0.0, seconds(end - st.start))});
    }
    p.units.push_back(std::move(u));
  }
  return p;
}

}  // namespace tavo
