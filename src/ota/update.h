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
  // The link was lost (or Windows found the device unreachable) after erasing began: the module
  // keeps its flash and its OTA mode, and the update can go on over a new link.
  bool resumable = false;
  // A resumption found another flash base: the module restarted, and what it held is gone.
  bool restarted = false;
};

// Where an update stands, kept across links: the flash base the module gave and how far its
// answers came. A frame without its answer may or may not have been carried out.
struct otaPosition {
  bool started = false;  // the first PAGE_ERASE was sent
  uint32_t base = 0;
  uint64_t erased = 0;   // pages whose erase was answered
  uint64_t written = 0;  // image bytes whose WRITE_DATA was answered, from the start
};

// The progress percent of a position in an image of `length` bytes: erasing 0..20, writing 20..98.
int positionPercent(const otaPosition& at, uint64_t length);

// The REBOOT checksum of an image: over everything after its first 256 bytes, 0 if none.
uint32_t imageChecksum(std::span<const uint8_t> image);

// preflight, when given, is asked once just before the first erase; its error stops the update
// with flash untouched. boundary, when given, is asked before every frame from the first erase
// on; its error stops the update there (an interruption), with flash touched. The image is
// neither modified nor copied as a whole.
//
// `at`, when given, is kept up to date as the module answers. A position that has started makes
// the run a resumption over a new link: after NVDS_TYPE and GET_STR_BASE (whose base must be the
// one the update began with, or the module restarted and nothing resumes) it goes on erasing at
// the page whose erase was not answered, or erases again the pages the first unanswered data
// frame may have reached and writes again from the first of them; REBOOT carries the whole
// image's length and checksum as ever. preflight is not asked again.
OtaResult runOTA(otaTransport& t, std::span<const uint8_t> image, const LogSink& log, const ProgressSink& progress,
                 const std::function<void(Duration)>& pause, const std::function<Status()>& preflight,
                 const std::function<Status()>& boundary = nullptr, otaPosition* at = nullptr);

}  // namespace tavo
