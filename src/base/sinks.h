#pragma once
// How worker-side operations report: one log line at a time, and (the OTA procedure) a stage
// text with a percentage. On the UI side these post "log" and "progress" records.

#include <functional>
#include <string>

namespace tavo {

using LogSink = std::function<void(const std::string& line)>;
using ProgressSink = std::function<void(const std::string& stage, int percent)>;

}  // namespace tavo
