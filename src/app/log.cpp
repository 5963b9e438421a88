#include "app/log.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <utility>

#include "app/controls.h"
#include "app/dialog.h"
#include "app/state.h"
#include "app/wall.h"
#include "base/format.h"
#include "base/text.h"

namespace tavo {

std::string normalizeLineEnds(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 16);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    if (text[i] == '\n') out += '\r';
    out += text[i];
  }
  return out;
}

void appendLog(std::string_view text) {
  auto& s = app();
  std::string line = hhmmss(localTime(clock().now())) + "  " + normalizeLineEnds(text) + "\r\n";
  s.fullLog += line;
  int64_t n = int64_t(line.size());
  if (s.logShownBytes + n > logViewThreshold) {
    // What the view was still to show goes with the rest of its text.
    s.logShownBytes = 0;
    s.logPending.clear();
    s.logViewEmptied = true;
  }
  s.logPending += line;
  s.logShownBytes += n;
  if (!s.logBatching) flushLogView();
}

void flushLogView(size_t limit) {
  auto& s = app();
  if (s.logViewEmptied) ui().setText(ctl::logView, logViewNotice);
  s.logViewEmptied = false;
  if (s.logPending.empty()) return;
  if (s.logPending.size() <= limit) {
    ui().appendText(ctl::logView, s.logPending);
    s.logPending.clear();
    return;
  }
  // Every line ends with LF: a cut after one never splits a line or a character.
  size_t end = limit > 0 ? s.logPending.rfind('\n', limit - 1) : std::string::npos;
  if (end == std::string::npos) end = s.logPending.find('\n');
  const size_t n = end == std::string::npos ? s.logPending.size() : end + 1;
  ui().appendText(ctl::logView, s.logPending.substr(0, n));
  s.logPending.erase(0, n);
}

logBatch::logBatch(size_t limit) : outer_(std::exchange(app().logBatching, true)), limit_(limit) {}

logBatch::~logBatch() {
  app().logBatching = outer_;
  if (!outer_) flushLogView(limit_);
}

std::string defaultLogName() { return "SORNVAL_OTA_" + dateTimeName(localTime(clock().now())) + ".txt"; }

std::string logFileBytes(std::string_view log) {
  std::string out = "\xEF\xBB\xBF";
  out += log;
  return out;
}

Status writeFile(const std::string& path, std::string_view bytes) {
  std::filesystem::path p(std::u8string(path.begin(), path.end()));
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  if (!f) return failf("open %s: %s", path, std::strerror(errno));
  f.write(bytes.data(), std::streamsize(bytes.size()));
  f.close();
  if (!f) return failf("write %s: %s", path, std::strerror(errno));
  return ok();
}

void saveLog() {
  auto& s = app();
  if (s.fullLog.empty()) return;
  auto path = dialog(true);
  if (!path) {
    box(path.error().text, mb::iconError);
    return;
  }
  if (path->empty()) return;
  if (auto st = writeFile(*path, logFileBytes(s.fullLog)); !st) {
    box("Не удалось сохранить журнал: " + st.error().text, mb::iconError);
    return;
  }
  appendLog("Журнал сохранен: " + *path);
}

void copyLog() {
  auto& s = app();
  if (s.fullLog.empty()) return;
  switch (ui().setClipboard(s.fullLog)) {
    case clipboardResult::done:
    case clipboardResult::noMemory:
      break;
    case clipboardResult::notOpened:
      box("Буфер обмена недоступен.", mb::iconWarning);
      break;
    case clipboardResult::notTaken:
      box("Не удалось скопировать журнал.", mb::iconWarning);
      break;
  }
}

void clearLog() {
  auto& s = app();
  if (s.busy) return;
  s.fullLog.clear();
  s.logShownBytes = 0;
  s.logPending.clear();
  s.logViewEmptied = false;
  ui().setText(ctl::logView, "");
}

}  // namespace tavo
