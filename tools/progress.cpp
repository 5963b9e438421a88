#include "progress.h"

#include <algorithm>
#include <cstdio>

#include "base/format.h"
#include "update/texts.h"

namespace tavo {
namespace {

double seconds(Duration d) { return std::chrono::duration<double>(d).count(); }

size_t columnsOf(const std::string& s) {
  return size_t(std::count_if(s.begin(), s.end(), [](char c) { return (uint8_t(c) & 0xC0) != 0x80; }));
}

std::string bar(int percent, int cells) {
  const int filled = std::clamp(percent, 0, 100) * cells / 100;
  std::string out = "[";
  out.append(size_t(filled), '#');
  out.append(size_t(cells - filled), '.');
  return out + "] ";
}

}  // namespace

std::string_view stageName(updateStage s) {
  switch (s) {
    case updateStage::prepare: return "query";
    case updateStage::connect:
    case updateStage::connectUncached: return "connect";
    case updateStage::linkLost:
    case updateStage::reconnect: return "resume";
    case updateStage::erase: return "erase";
    case updateStage::write: return "write";
    case updateStage::reboot:
    case updateStage::rebootSent: return "reboot";
  }
  return "";
}

std::string rateText(double bytesPerSecond) { return fmt("%.2f kB/s", bytesPerSecond / 1000.0); }

std::string clockText(Duration d) {
  const int64_t s = std::chrono::duration_cast<std::chrono::seconds>(d + 500ms).count();
  char buf[32];
  if (s >= 3600) std::snprintf(buf, sizeof buf, "%d:%02d:%02d", int(s / 3600), int(s / 60 % 60), int(s % 60));
  else std::snprintf(buf, sizeof buf, "%d:%02d", int(s / 60), int(s % 60));
  return buf;
}

void progressTracker::enter(std::string_view name, TimePoint t) {
  if (!stages_.empty() && stages_.back().name == name) return;
  if (!stages_.empty() && stages_.back().end == TimePoint{}) stages_.back().end = t;
  stages_.push_back({std::string(name), t, {}});
}

void progressTracker::searched(TimePoint from, TimePoint to) { stages_.insert(stages_.begin(), {"search", from, to}); }

void progressTracker::record(const otaProgress& p, TimePoint t) {
  seen_ = true;
  last_ = p;
  enter(stageName(p.stage), t);
  const bool counts = p.stage == updateStage::write && p.total > 0;
  if (!counts) {
    writing_ = false;
    return;
  }
  if (writing_ && p.written >= spanBytesFrom_) {
    bytes_ += p.written - spanBytesFrom_;
    spent_ += t - spanFrom_;
  }
  writing_ = true;
  spanFrom_ = t;
  spanBytesFrom_ = p.written;
  written_ = p.written;
  total_ = p.total;
}

void progressTracker::finished(TimePoint t) {
  if (!stages_.empty() && stages_.back().end == TimePoint{}) stages_.back().end = t;
}

std::optional<double> progressTracker::rate() const {
  if (bytes_ == 0 || spent_ <= Duration{}) return std::nullopt;
  return double(bytes_) / seconds(spent_);
}

std::optional<Duration> progressTracker::left() const {
  auto r = rate();
  if (!r || *r <= 0 || total_ < written_) return std::nullopt;
  return std::chrono::duration_cast<Duration>(std::chrono::duration<double>(double(total_ - written_) / *r));
}

std::string progressTracker::line(size_t columns) const {
  // The parts after the percent, in the order they are shown, each with its rank: the one of the
  // highest rank goes first when room runs out (the bytes, then the time left, then the rate).
  struct part {
    std::string text;
    int rank;
  };
  std::vector<part> parts;
  if (last_.stage == updateStage::write && total_ > 0) {
    parts.push_back({progressText({.stage = updateStage::write}), 0});
    parts.push_back({fmt("%d / %d kB", written_ / 1000, total_ / 1000), 3});
    if (auto r = rate()) parts.push_back({rateText(*r), 1});
    if (auto l = left()) parts.push_back({"ETA " + clockText(*l), 2});
  } else {
    parts.push_back({progressText(last_), 0});
  }
  const auto join = [&](int maxRank) {
    std::string out = fmt("%d%%", last_.percent);
    bool first = true;
    for (const part& p : parts) {
      if (p.rank > maxRank) continue;
      out += first ? " " : "  ";
      out += p.text;
      first = false;
    }
    return out;
  };
  const std::string full = join(3);
  if (columns == 0) return bar(last_.percent, 30) + full;
  // The last column stays free: a line that fills it makes some terminals wrap.
  const size_t room = columns > 1 ? columns - 1 : 0;
  const size_t text = columnsOf(full);
  // A bar of fewer than 10 cells shows nothing worth its room.
  constexpr size_t smallestBar = 10;
  if (text + 3 + smallestBar <= room) return bar(last_.percent, int(std::min<size_t>(30, room - text - 3))) + full;
  for (int rank = 3; rank > 0; --rank) {
    std::string candidate = join(rank);
    if (columnsOf(candidate) <= room) return candidate;
  }
  return join(0);  // the percent and the stage, cut where the terminal ends
}

}  // namespace tavo
