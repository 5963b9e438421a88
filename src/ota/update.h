#pragma once
// One complete firmware update of the module over an otaTransport.

#include <cstdint>
#include <functional>
#include <span>

#include "base/clock.h"
#include "base/error.h"
#include "base/sinks.h"
#include "ota/transport.h"

namespace tavo {

inline constexpr uint32_t otaPageSize = 4096;
inline constexpr int otaMaxPayload = 235;
inline constexpr size_t otaUnsummedBytes = 256;  // the head of the image the checksum leaves out

struct OtaResult {
  bool touched = false;  // the first PAGE_ERASE was sent: the module's flash may have changed
  Status err;
  bool unanswered = false;  // the module never answered the first request within its limit
};

// The REBOOT checksum of an image: over everything after its first 256 bytes, 0 if none.
uint32_t imageChecksum(std::span<const uint8_t> image);

// preflight, when given, is asked once just before the first erase; its error stops the update
// with flash untouched. boundary, when given, is asked before every frame from the first erase
// on; its error stops the update there (an interruption), with flash touched. The image is
// neither modified nor copied as a whole.
OtaResult runOTA(otaTransport& t, std::span<const uint8_t> image, const LogSink& log, const ProgressSink& progress,
                 const std::function<void(Duration)>& pause, const std::function<Status()>& preflight,
                 const std::function<Status()>& boundary = nullptr);

}  // namespace tavo
