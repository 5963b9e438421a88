#pragma once
// The event log: every line stamped with the local time when the UI thread appends it, kept in
// full in memory and shown in the log view, which is emptied with a notice when it grows large.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace tavo {

struct scannerSession;

inline constexpr int64_t logViewThreshold = 900000;
inline constexpr const char* logViewNotice =
    "[Отображение очищено; полный журнал доступен через «Сохранить лог...»]\r\n";

// UI thread only; workers post their lines (eventPoster).
void appendLog(scannerSession& s, std::string_view text);

// While a batch is open the lines appended reach the view together, when the outermost batch ends:
// one append, after one emptying if the view passed its threshold on the way. An edit of the view
// costs milliseconds however short the line (tens of them under Wine), so a tick that drains hundreds
// of lines must not make one each. The full log takes each line at once.
//
// A batch hands the view at most `limit` bytes of whole lines; the rest waits for the next batch
// (or flushLogView), never more than the view's threshold. The edit control's time also grows with
// the text it takes (wrapping the long verbose lines costs about 6 us a byte under Wine), and a tick
// must leave the window free to answer.
class logBatch {
 public:
  explicit logBatch(scannerSession& s, size_t limit = SIZE_MAX);
  ~logBatch();
  logBatch(const logBatch&) = delete;
  logBatch& operator=(const logBatch&) = delete;

 private:
  scannerSession& s_;
  bool outer_;
  size_t limit_;
};
// What one timer tick hands the view at most: ten verbose lines, about 60 ms of Wine's edit control
// (measured: bench/window.sh), far more than a verbose update logs in a tick at the link's pace.
inline constexpr size_t logViewBytesPerTick = 8 * 1024;
// Hands the view the lines it has still to show, up to `limit` bytes of whole lines (at least
// one): all of them before anything that may show a box.
void flushLogView(scannerSession& s, size_t limit = SIZE_MAX);
// CR LF and LF both become CR LF; a lone CR stays.
std::string normalizeLineEnds(std::string_view text);

// "SORNVAL_OTA_yyyyMMdd_HHmmss.txt" for the current local time.
std::string defaultLogName();
// The byte-order mark and the log, as written to a file.
std::string logFileBytes(std::string_view log);

// Writes a whole file, creating it or replacing its content.
using fileWriter = std::function<Status(const std::string& path, std::string_view bytes)>;
Status writeFile(const std::string& path, std::string_view bytes);
// Gives path the content bytes without ever leaving it half-written: the bytes go to a new file
// beside it, which then takes its place; on any failure path keeps its old content and the new
// file is removed.
Status replaceFile(const std::string& path, std::string_view bytes, const fileWriter& write);

void saveLog(scannerSession& s);
void copyLog(scannerSession& s);
void clearLog(scannerSession& s);

}  // namespace tavo
