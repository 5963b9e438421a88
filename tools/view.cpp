#include "view.h"

#include <algorithm>
#include <istream>
#include <ostream>

#include "base/text.h"
#include "json_lines.h"

namespace tavo {
namespace {

size_t columnsOf(const std::string& s) {
  return size_t(std::count_if(s.begin(), s.end(), [](char c) { return (uint8_t(c) & 0xC0) != 0x80; }));
}

// The first n code points of s.
std::string headOf(const std::string& s, size_t n) {
  size_t i = 0, seen = 0;
  while (i < s.size() && seen < n) {
    ++i;
    while (i < s.size() && (uint8_t(s[i]) & 0xC0) == 0x80) ++i;
    ++seen;
  }
  return s.substr(0, i);
}

}  // namespace

consoleView::consoleView(cliIO io, bool quiet) : io_(io), quiet_(quiet) {}

// Every line of a text with the unit's prefix.
static std::string prefixed(const std::string& text, const std::string& unit) {
  if (unit.empty()) return text;
  std::string out;
  size_t at = 0;
  for (;;) {
    const size_t nl = text.find('\n', at);
    out += "[" + unit + "] " + text.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
    if (nl == std::string::npos) return out;
    out += "\n";
    at = nl + 1;
  }
}

std::string consoleView::drawn(const std::string& unit, const progressTracker& t, bool withPrefix) const {
  const std::string head = withPrefix ? "[" + unit + "] " : "";
  const size_t room = io_.columns > 0 ? size_t(io_.columns) : 0;
  if (room == 0) return head + t.line();
  const size_t used = columnsOf(head);
  return fitted(head + t.line(room > used ? room - used : 1));
}

std::string consoleView::fitted(const std::string& line) const {
  // The last column stays free: a line that fills it makes some terminals wrap.
  if (io_.columns <= 1 || columnsOf(line) < size_t(io_.columns)) return line;
  return headOf(line, size_t(io_.columns) - 1);
}

void consoleView::clearLocked() {
  if (!io_.terminal || drawn_ == 0) return;
  if (drawn_ == 1) {
    io_.out << "\r" << std::string(width_, ' ') << "\r";
  } else {
    // Up to the first progress line, then everything below it goes.
    io_.out << "\r";
    for (size_t i = 1; i < drawn_; ++i) io_.out << "\x1b[A";
    io_.out << "\x1b[J";
  }
  drawn_ = 0;
}

void consoleView::drawLocked() {
  if (!io_.terminal || lines_.empty()) return;
  if (lines_.size() == 1) {
    const std::string line = drawn(lines_.begin()->first, lines_.begin()->second, false);
    io_.out << "\r" << line;
    const size_t w = columnsOf(line);
    if (w < width_) io_.out << std::string(width_ - w, ' ') << "\r" << line;
    width_ = std::max(width_, w);
    drawn_ = 1;
  } else {
    size_t n = 0;
    for (const auto& [unit, track] : lines_) {
      io_.out << (n++ ? "\n" : "") << drawn(unit, track, true);
    }
    drawn_ = n;
  }
  io_.out << std::flush;
}

void consoleView::log(const std::string& unit, const std::string& line) {
  std::lock_guard lk(mu_);
  if (feed_) feed_->shown(shownKind::log, unit, line);
  if (quiet_) return;
  clearLocked();
  io_.out << (unit.empty() ? "" : "[" + unit + "] ") << line << "\n";
  drawLocked();
  io_.out << std::flush;
}

void consoleView::progress(const std::string& unit, const progressTracker& track, const std::string& step) {
  if (quiet_) return;
  std::lock_guard lk(mu_);
  // A unit's line alone is redrawn with a carriage return; several take the escape sequences, which
  // a console without them would print: there, as in a pipe, plain lines.
  if (io_.terminal && (io_.vt || unit.empty())) {
    const std::string line = drawn(unit, track, lines_.size() > 1 || (lines_.size() == 1 && !lines_.contains(unit)));
    if (shown_[unit] == line) return;
    clearLocked();
    lines_.insert_or_assign(unit, track);
    shown_[unit] = line;
    drawLocked();
    return;
  }
  // Plain output: one line per change of percentage or stage.
  if (steps_[unit] == step) return;
  steps_[unit] = step;
  io_.out << (unit.empty() ? "" : "[" + unit + "] ") << track.line() << "\n" << std::flush;
}

void consoleView::say(const std::string& text, const std::string& unit) {
  std::lock_guard lk(mu_);
  if (feed_) feed_->shown(shownKind::say, unit, text);
  if (quiet_) return;
  clearLocked();
  io_.out << prefixed(text, unit) << "\n";
  drawLocked();
  io_.out << std::flush;
}

void consoleView::outcome(const std::string& text, bool failure) {
  std::lock_guard lk(mu_);
  if (feed_) feed_->shown(shownKind::outcome, "", text);
  clearLocked();
  io_.out << text << "\n" << std::flush;
  // Once, where the text goes to standard error anyway (--json).
  if (failure && &io_.err != &io_.out) io_.err << text << "\n" << std::flush;
}

void consoleView::warn(const std::string& text) {
  std::lock_guard lk(mu_);
  if (feed_) feed_->shown(shownKind::warning, "", text);
  clearLocked();
  io_.err << "tavo-ota: " << text << "\n" << std::flush;
  drawLocked();
}

bool consoleView::ask(const std::string& text, const std::string& unit) {
  std::lock_guard lk(mu_);
  if (feed_) feed_->shown(shownKind::question, unit, text);
  clearLocked();
  io_.out << prefixed(text, unit) << " [y/N] " << std::flush;
  std::string answer;
  if (!std::getline(io_.in, answer)) {
    io_.out << "\n" << std::flush;
    return false;
  }
  answer = asciiLower(trimSpace(answer));
  return answer == "y" || answer == "yes";
}

void consoleView::end() {
  std::lock_guard lk(mu_);
  if (io_.terminal && drawn_ > 0) io_.out << "\n";
  drawn_ = 0;
  width_ = 0;
  lines_.clear();
  shown_.clear();
  io_.out << std::flush;
}

}  // namespace tavo
