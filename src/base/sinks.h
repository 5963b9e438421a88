#pragma once
// How worker-side operations report: one log line at a time. On the UI side these post "log"
// records. (The update's stages are values: ota/progress.h.)

#include <functional>
#include <string>

namespace tavo {

using LogSink = std::function<void(const std::string& line)>;

}  // namespace tavo
