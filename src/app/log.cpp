#include "app/log.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <utility>

#include "app/controls.h"
#include "app/dialog.h"
#include "app/session.h"
#include "app/wall.h"
#include "base/format.h"
#include "base/path.h"
#include "base/reason.h"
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

void appendLog(scannerSession& ss, std::string_view text) {
  appState& s = ss.app;
  std::string line = hhmmss(localTime(clock().now())) + "  " + normalizeLineEnds(text) + "\r\n";
  s.fullLog += line;
  for (const sessionObserver& o : ss.observers)
    if (o.line) o.line(line);
  int64_t n = int64_t(line.size());
  if (s.logShownBytes + n > logViewThreshold) {
    // What the view was still to show goes with the rest of its text.
    s.logShownBytes = 0;
    s.logPending.clear();
    s.logViewEmptied = true;
  }
  s.logPending += line;
  s.logShownBytes += n;
  if (!s.logBatching) flushLogView(ss);
}

void flushLogView(scannerSession& ss, size_t limit) {
  appState& s = ss.app;
  if (s.logViewEmptied) ss.ui().setText(ctl::logView, logViewNotice);
  s.logViewEmptied = false;
  if (s.logPending.empty()) return;
  if (s.logPending.size() <= limit) {
    ss.ui().appendText(ctl::logView, s.logPending);
    s.logPending.clear();
    return;
  }
  // Every line ends with LF: a cut after one never splits a line or a character.
  size_t end = limit > 0 ? s.logPending.rfind('\n', limit - 1) : std::string::npos;
  if (end == std::string::npos) end = s.logPending.find('\n');
  const size_t n = end == std::string::npos ? s.logPending.size() : end + 1;
  ss.ui().appendText(ctl::logView, s.logPending.substr(0, n));
  s.logPending.erase(0, n);
}

logBatch::logBatch(scannerSession& s, size_t limit)
    : s_(s), outer_(std::exchange(s.app.logBatching, true)), limit_(limit) {}

logBatch::~logBatch() {
  s_.app.logBatching = outer_;
  if (!outer_) flushLogView(s_, limit_);
}

std::string defaultLogName() { return "SORNVAL_OTA_" + dateTimeName(localTime(clock().now())) + ".txt"; }

std::string logFileBytes(std::string_view log) {
  std::string out = "\xEF\xBB\xBF";
  out += log;
  return out;
}

Status writeFile(const std::string& path, std::string_view bytes) {
  const std::filesystem::path p = utf8Path(path);
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  if (!f) return failf(errc::io, "open %s: %s", path, std::strerror(errno));
  f.write(bytes.data(), std::streamsize(bytes.size()));
  f.close();
  if (!f) return failf(errc::io, "write %s: %s", path, std::strerror(errno));
  return ok();
}

Status replaceFile(const std::string& path, std::string_view bytes, const fileWriter& write) {
  // Beside the target, so that the final move stays on its volume; a name nobody uses yet.
  std::string temp;
  std::error_code ec;
  for (int n = 0; n < 100 && temp.empty(); ++n) {
    std::string name = fmt("%s.%d.tmp", path, n);
    if (!std::filesystem::exists(utf8Path(name), ec) && !ec) temp = std::move(name);
  }
  if (temp.empty()) return failf(errc::io, "open %s: %s", path, std::strerror(EEXIST));
  auto discard = [&] {
    std::error_code ignored;
    std::filesystem::remove(utf8Path(temp), ignored);
  };
  if (Status s = write(temp, bytes); !s) {
    discard();
    return s;
  }
  // Replaces an existing target in one step (MoveFileExW with MOVEFILE_REPLACE_EXISTING on Windows).
  std::filesystem::rename(utf8Path(temp), utf8Path(path), ec);
  if (ec) {
    discard();
    return failf(errc::io, "rename %s: %s", path, reasonText(ec));
  }
  return ok();
}

void saveLog(scannerSession& s) {
  if (s.app.fullLog.empty()) return;
  auto path = dialog(s, true);
  if (!path) {
    box(s, path.error().text, mb::iconError);
    return;
  }
  if (path->empty()) return;
  const fileWriter write = [ops = s.platform.system](const std::string& p, std::string_view bytes) {
    return ops->writeFile(p, bytes);
  };
  if (auto st = replaceFile(*path, logFileBytes(s.app.fullLog), write); !st) {
    box(s, "Не удалось сохранить журнал: " + st.error().text, mb::iconError);
    return;
  }
  appendLog(s, "Журнал сохранен: " + *path);
}

void copyLog(scannerSession& s) {
  if (s.app.fullLog.empty()) return;
  switch (s.ui().setClipboard(s.app.fullLog)) {
    case clipboardResult::done:
    case clipboardResult::noMemory: break;
    case clipboardResult::notOpened: box(s, "Буфер обмена недоступен.", mb::iconWarning); break;
    case clipboardResult::notTaken: box(s, "Не удалось скопировать журнал.", mb::iconWarning); break;
  }
}

void clearLog(scannerSession& s) {
  appState& a = s.app;
  if (a.busy) return;
  a.fullLog.clear();
  a.logShownBytes = 0;
  a.logPending.clear();
  a.logViewEmptied = false;
  s.ui().setText(ctl::logView, "");
}

}  // namespace tavo
