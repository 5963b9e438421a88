#pragma once
// The update's facts as the operator reads them: the progress line's text and the log's lines,
// made here and nowhere else. The window's status line and log, the command line's log and the
// reports' logs all take them from these functions.

#include <optional>
#include <string>

#include "ota/link_facts.h"
#include "ota/progress.h"
#include "update/facts.h"

namespace tavo {

// The progress line's text of a stage ("Запись прошивки: 4700 / 12288 байт").
std::string progressText(const otaProgress& p);
// The log line of a fact, if it has one (progress has none: it is shown, not logged).
std::optional<std::string> factLine(const updateFact& f);
// The log line of what a link says of itself.
std::string linkFactLine(const linkFact& f);
// The line a resumed update ends with, beside its result (none when the link was never lost).
std::optional<std::string> resumesLine(int linkLosses, int resumes);

}  // namespace tavo
