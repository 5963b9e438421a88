#pragma once
// One complete firmware update of the module over an otaTransport, as a procedure over a position:
// the module asked (NVDS_TYPE, GET_STR_BASE), the pages erased from a page on, the image written
// from an offset on, REBOOT. A first run starts at the beginning; a resumption over a new link
// makes the same calls from where the module's answers stopped.

#include <cstdint>
#include <functional>
#include <span>

#include "base/clock.h"
#include "base/error.h"
#include "base/sinks.h"
#include "ota/progress.h"
#include "ota/transport.h"

namespace tavo {

inline constexpr uint32_t otaPageSize = 4096;
inline constexpr int otaMaxPayload = 235;
inline constexpr size_t otaUnsummedBytes = 256;  // the head of the image the checksum leaves out

struct otaResult {
  bool flashTouched = false;  // the first PAGE_ERASE was sent: the module's flash may have changed
  Status status;              // ok: the module took the whole image and REBOOT
  bool unanswered = false;    // the module never answered the first request within its limit
  // The link was lost (or Windows found the device unreachable) after erasing began: the module
  // keeps its flash and its OTA mode, and the update can go on over a new link.
  bool resumable = false;
  // A resumption found another flash base: the module restarted, and what it held is gone.
  bool restarted = false;
  // The module answered NVDS_TYPE and GET_STR_BASE on this link, at the flash base the update
  // began with: a resumption found it as the update left it.
  bool queried = false;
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

// The pages [first, last] a resumption erases again before it writes on: those the first
// unanswered data frame may have reached (a frame may end in the next page). Only pages of the
// image, never one past its end. Writing resumes at the first one's address.
struct rewritePages {
  uint64_t first = 0;
  uint64_t last = 0;
};
rewritePages pagesToRewrite(uint64_t written, uint64_t length);

// The REBOOT checksum of an image: over everything after its first 256 bytes, 0 if none.
uint32_t imageChecksum(std::span<const uint8_t> image);

// What the procedure is told and asks of its caller, on its own thread.
struct otaHooks {
  LogSink log;
  ProgressSink progress;
  std::function<void(Duration)> pause;
  // Asked once just before the first erase; its error stops the update with flash untouched.
  std::function<Status()> preflight;
  // Asked before every frame from the first erase on; its error stops the update there (an
  // interruption), with flash touched.
  std::function<Status()> boundary;
  // Told once the module answered NVDS_TYPE and GET_STR_BASE at the flash base the update began
  // with (a resumption found the module as the update left it), before anything else is sent.
  std::function<void()> queried;
};

// The image is neither modified nor copied as a whole. `at` is kept up to date as the module
// answers. A position that has started makes the run a resumption over a new link: after
// NVDS_TYPE and GET_STR_BASE (whose base must be the one the update began with, or the module
// restarted and nothing resumes) it goes on erasing at the page whose erase was not answered, or
// erases again the pages the first unanswered data frame may have reached and writes again from
// the first of them; REBOOT carries the whole image's length and checksum as ever. preflight is
// not asked again.
otaResult runOTA(otaTransport& t, std::span<const uint8_t> image, const otaHooks& hooks, otaPosition& at);
// A first run from the beginning.
otaResult runOTA(otaTransport& t, std::span<const uint8_t> image, const otaHooks& hooks);

}  // namespace tavo
