#include "view.h"

#include <algorithm>
#include <istream>
#include <ostream>

#include "base/text.h"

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
    const std::string line = fitted(lines_.begin()->second);
    io_.out << "\r" << line;
    const size_t w = columnsOf(line);
    if (w < width_) io_.out << std::string(width_ - w, ' ') << "\r" << line;
    width_ = std::max(width_, w);
    drawn_ = 1;
  } else {
    size_t n = 0;
    for (const auto& [unit, line] : lines_) {
      io_.out << (n++ ? "\n" : "") << fitted("[" + unit + "] " + line);
    }
    drawn_ = n;
  }
  io_.out << std::flush;
}

void consoleView::log(const std::string& unit, const std::string& line) {
  if (quiet_) return;
  std::lock_guard lk(mu_);
  clearLocked();
  io_.out << (unit.empty() ? "" : "[" + unit + "] ") << line << "\n";
  drawLocked();
  io_.out << std::flush;
}

void consoleView::progress(const std::string& unit, const std::string& line, const std::string& step) {
  if (quiet_) return;
  std::lock_guard lk(mu_);
  // A unit's line alone is redrawn with a carriage return; several take the escape sequences, which
  // a console without them would print: there, as in a pipe, plain lines.
  if (io_.terminal && (io_.vt || unit.empty())) {
    if (lines_[unit] == line) return;
    clearLocked();
    lines_[unit] = line;
    drawLocked();
    return;
  }
  // Plain output: one line per change of percentage or stage.
  if (steps_[unit] == step) return;
  steps_[unit] = step;
  io_.out << (unit.empty() ? "" : "[" + unit + "] ") << line << "\n" << std::flush;
}

void consoleView::say(const std::string& text) {
  if (quiet_) return;
  std::lock_guard lk(mu_);
  clearLocked();
  io_.out << text << "\n";
  drawLocked();
  io_.out << std::flush;
}

void consoleView::outcome(const std::string& text, bool failure) {
  std::lock_guard lk(mu_);
  clearLocked();
  io_.out << text << "\n" << std::flush;
  if (failure) io_.err << text << "\n" << std::flush;
}

void consoleView::warn(const std::string& text) {
  std::lock_guard lk(mu_);
  clearLocked();
  io_.err << "tavo-ota: " << text << "\n" << std::flush;
  drawLocked();
}

bool consoleView::ask(const std::string& text) {
  std::lock_guard lk(mu_);
  clearLocked();
  io_.out << text << " [y/N] " << std::flush;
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
  io_.out << std::flush;
}

}  // namespace tavo
