#pragma once
// The simulated scanner module: the module's side of the OTA protocol with a flash of 4096-byte
// pages that must be erased before they are written. It knows nothing of the link that carries
// the frames: each write goes in, the notifications it sends in reply (each after a delay) come
// out, so the in-process transport and the GATT simulation can both drive it.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/clock.h"

namespace tavo {

struct Notification {
  Duration delay{};
  std::vector<uint8_t> bytes;
};

enum class answerFault {
  none,
  noAnswer,     // the command takes effect but nothing is notified
  late,         // the answer comes after `delay`
  empty,        // a notification with no bytes
  shortAnswer,  // the answer cut to `length` bytes
};

// Applies to the nth frame (0-based) among those with the given opcode; an unset opcode counts
// every frame, an unset nth matches every frame of the opcode.
struct moduleFault {
  std::optional<uint8_t> command;
  std::optional<int> nth;
  answerFault kind = answerFault::none;
  Duration delay{};
  size_t length = 0;
};

struct moduleConfig {
  std::vector<uint8_t> nvds{0x01, 0x02, 0x03, 0x04};  // the NVDS_TYPE answer
  uint32_t flashBase = 0x00010000;
  std::vector<uint8_t> baseHead{0x01, 0x00, 0x00, 0x00};  // GET_STR_BASE answer bytes 0..3
  std::vector<uint8_t> baseTail;                          // bytes after the base address
  Duration latency = 2ms;                                 // delay of every answer
  std::vector<moduleFault> faults;
  bool recordFrames = true;  // keep every write for frames()
};

// What REBOOT found.
struct rebootOutcome {
  uint32_t length = 0;
  uint32_t checksum = 0;          // as carried by the frame
  uint32_t flashChecksum = 0;     // over the flash from base + 256 to base + length
  bool lengthMatched = false;     // every byte of [base, base + length) was written, and no more
  bool checksumMatched = false;
};

class scannerModule {
 public:
  explicit scannerModule(moduleConfig c = {});

  // One write of the OTA TX characteristic; the notifications it causes, in order.
  std::vector<Notification> onWrite(std::span<const uint8_t> frame);

  // Read-back, for checks after a run.
  std::vector<uint8_t> readFlash(uint32_t address, size_t n);
  bool flashEquals(std::span<const uint8_t> image);  // the flash from the base holds the image
  std::optional<rebootOutcome> reboot();
  std::vector<std::string> errors();
  std::vector<std::vector<uint8_t>> frames();  // every write received, in order
  int erasedPages();

 private:
  struct page {
    std::vector<uint8_t> data = std::vector<uint8_t>(4096, 0x00);
    std::vector<bool> written = std::vector<bool>(4096, false);  // since the last erase
    bool erased = false;
  };

  std::vector<uint8_t> handle(std::span<const uint8_t> f);
  void write(uint32_t address, std::span<const uint8_t> data);
  std::vector<uint8_t> readLocked(uint32_t address, size_t n);
  bool allWritten(uint32_t address, uint64_t n);
  void error(std::string e) { errors_.push_back(std::move(e)); }

  std::mutex mu_;
  moduleConfig cfg_;
  std::map<uint32_t, page> pages_;  // by page address
  uint64_t bytesWritten_ = 0;
  int erased_ = 0;
  std::map<uint8_t, int> seen_;  // frames received per opcode
  int total_ = 0;
  std::optional<rebootOutcome> reboot_;
  std::vector<std::string> errors_;
  std::vector<std::vector<uint8_t>> frames_;
};

}  // namespace tavo
