#pragma once
// The event log: every line stamped with the local time when the UI thread appends it, kept in
// full in memory and shown in the log view, which is emptied with a notice when it grows large.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace tavo {

inline constexpr int64_t logViewThreshold = 900000;
inline constexpr const char* logViewNotice =
    "[Отображение очищено; полный журнал доступен через «Сохранить лог...»]\r\n";

// UI thread only; workers use workerLog.
void appendLog(std::string_view text);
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

void saveLog();
void copyLog();
void clearLog();

}  // namespace tavo
