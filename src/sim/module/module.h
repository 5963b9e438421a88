#pragma once
// The simulated scanner module: the module's side of the OTA protocol with a flash of 4096-byte
// pages that must be erased before they are written, each byte once per erase (NOR flash). It
// knows nothing of the link that carries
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
#include "base/sha.h"

namespace tavo {

// PAGE_ERASE and WRITE_DATA answer their opcode and a status byte: done, or refused. The module
// refuses a WRITE_DATA that would program a byte not erased since it was last written (or a page
// never erased), or one beyond the address space, and writes nothing of it.
inline constexpr uint8_t moduleDone = 0x00;
inline constexpr uint8_t moduleRefused = 0x01;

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
  // Worn flash: the byte at this offset from the base is programmed with bit 0 flipped, and the
  // write is answered as done all the same.
  std::optional<uint32_t> corruptOffset;
  // false: a page that is completely written and lies below the written frontier keeps only its
  // digest, so a large image costs the module almost no memory; readFlash then cannot read such
  // pages, and flashEquals compares digests.
  bool keepFlash = true;
};

// What REBOOT found.
struct rebootOutcome {
  uint32_t length = 0;
  uint32_t checksum = 0;       // as carried by the frame
  uint32_t flashChecksum = 0;  // over the flash from base + 256 to base + length
  bool lengthMatched = false;  // every byte of [base, base + length) was written, and no more
  bool checksumMatched = false;
};

class scannerModule {
 public:
  explicit scannerModule(moduleConfig c = {});

  // One write of the OTA TX characteristic; the notifications it causes, in order.
  std::vector<Notification> onWrite(std::span<const uint8_t> frame);

  // Read-back, for checks after a run. Empty when the range touches a page kept only as a digest.
  std::vector<uint8_t> readFlash(uint32_t address, size_t n);
  bool flashEquals(std::span<const uint8_t> image);  // the flash from the base holds the image
  std::optional<rebootOutcome> reboot();
  std::vector<std::string> errors();
  std::vector<std::vector<uint8_t>> frames();  // every write received, in order
  int erasedPages();

  // The module restarted (it was switched off, or its battery ran out) and its bootloader now
  // keeps the update at `newBase`: what the module counted of an update so far (the bytes written,
  // the REBOOT checksum) starts again there; the flash keeps its bytes, and a byte written stays
  // written until its page is erased.
  void restart(uint32_t newBase);
  uint32_t flashBase();

 private:
  // A page that was never erased reads 0x00; an erased one 0xFF until written. Its bytes exist
  // only while it is being written: erasing a whole image's pages up front costs nothing.
  struct page {
    std::vector<uint8_t> data;  // empty: every byte reads as the page's blank value
    std::vector<bool> written;  // since the last erase; empty: none
    bool erased = false;
    int writtenCount = 0;
    int counted = 0;                     // of those, the ones written since the module last restarted
    std::optional<Sha256Digest> digest;  // the page's bytes were dropped (keepFlash false)
    uint32_t sumAtStart = 0;             // the running REBOOT checksum where the frontier entered
  };

  std::vector<uint8_t> handle(std::span<const uint8_t> f);
  bool write(uint32_t address, std::span<const uint8_t> data);  // false: refused, nothing written
  void advanceFrontier();
  void erasePage(uint32_t address);
  std::optional<uint32_t> checksumThrough(uint64_t end);
  // The first byte of [from, end) that cannot be programmed now.
  std::optional<uint32_t> firstUnerased(uint64_t from, uint64_t end);
  static uint8_t byteAt(const page& p, uint32_t at) { return p.data.empty() ? (p.erased ? 0xFF : 0x00) : p.data[at]; }
  static bool writtenAt(const page& p, uint32_t at) { return !p.written.empty() && p.written[at]; }
  std::optional<std::vector<uint8_t>> readLocked(uint32_t address, size_t n);
  bool allWritten(uint32_t address, uint64_t n);
  void error(std::string e) { errors_.push_back(std::move(e)); }

  std::mutex mu_;
  moduleConfig cfg_;
  std::map<uint32_t, page> pages_;  // by page address
  // Every byte of [flashBase, frontier_) is written; running_ is the REBOOT checksum of the part
  // of it from flashBase + 256 on. Kept as the bytes arrive, so REBOOT needs no copy of the flash.
  uint64_t frontier_;
  uint32_t running_ = 0;
  uint64_t bytesWritten_ = 0;  // bytes written since their page was last erased and the module last restarted
  int erased_ = 0;
  std::map<uint8_t, int> seen_;  // frames received per opcode
  int total_ = 0;
  std::optional<rebootOutcome> reboot_;
  std::vector<std::string> errors_;
  std::vector<std::vector<uint8_t>> frames_;
};

}  // namespace tavo
