#include "progress.h"

#include <charconv>
#include <cstdio>

#include "base/format.h"

namespace tavo {
namespace {

// The numbers of "Запись прошивки: <written> / <total> байт".
bool writeCounts(std::string_view text, uint64_t& written, uint64_t& total) {
  const size_t colon = text.find(": ");
  if (colon == std::string_view::npos) return false;
  const char* p = text.data() + colon + 2;
  const char* end = text.data() + text.size();
  auto a = std::from_chars(p, end, written);
  if (a.ec != std::errc() || std::string_view(a.ptr, size_t(end - a.ptr)).substr(0, 3) != " / ") return false;
  auto b = std::from_chars(a.ptr + 3, end, total);
  return b.ec == std::errc();
}

double seconds(Duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

std::string stageOf(std::string_view text) {
  if (text.starts_with("Подключение BLE")) return "connect";
  if (text.starts_with("Повторное подключение")) return "resume";
  if (text.starts_with("Подготовка")) return "query";
  if (text.starts_with("Стирание Flash")) return "erase";
  if (text.starts_with("Запись прошивки")) return "write";
  if (text.starts_with("Перезагрузка") || text.starts_with("Команда REBOOT")) return "reboot";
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

void progressTracker::enter(const std::string& name, TimePoint t) {
  if (!stages_.empty() && stages_.back().name == name) return;
  if (!stages_.empty() && stages_.back().end == TimePoint{}) stages_.back().end = t;
  stages_.push_back({name, t, {}});
}

void progressTracker::searched(TimePoint from, TimePoint to) { stages_.insert(stages_.begin(), {"search", from, to}); }

void progressTracker::started(TimePoint t) { last = t; }

void progressTracker::record(std::string_view text, int percent, TimePoint t) {
  stage_ = std::string(text);
  percent_ = percent;
  last = t;
  const std::string name = stageOf(text);
  if (!name.empty()) enter(name, t);
  uint64_t w = 0, n = 0;
  if (name == "write" && writeCounts(text, w, n)) {
    if (writeFrom == TimePoint{}) {
      writeFrom = t;
      writtenAtFrom = w;
    }
    written_ = w;
    total_ = n;
  }
}

void progressTracker::finished(TimePoint t) {
  if (!stages_.empty() && stages_.back().end == TimePoint{}) stages_.back().end = t;
}

std::optional<double> progressTracker::rate() const {
  if (writeFrom == TimePoint{} || last <= writeFrom || written_ <= writtenAtFrom) return std::nullopt;
  return double(written_ - writtenAtFrom) / seconds(last - writeFrom);
}

std::optional<Duration> progressTracker::left() const {
  auto r = rate();
  if (!r || *r <= 0 || total_ < written_) return std::nullopt;
  return std::chrono::duration_cast<Duration>(std::chrono::duration<double>(double(total_ - written_) / *r));
}

std::string progressTracker::line() const {
  const int filled = std::clamp(percent_, 0, 100) * 30 / 100;
  std::string out = "[";
  out.append(size_t(filled), '#');
  out.append(size_t(30 - filled), '.');
  out += "] " + fmt("%d%%", percent_) + " ";
  const std::string name = stageOf(stage_);
  if (name == "write" && total_ > 0) {
    out += stage_.substr(0, stage_.find(':'));
    out += fmt("  %d / %d kB", written_ / 1000, total_ / 1000);
    if (auto r = rate()) out += "  " + rateText(*r);
    if (auto l = left()) out += "  ETA " + clockText(*l);
  } else {
    out += stage_;
  }
  return out;
}

}  // namespace tavo
