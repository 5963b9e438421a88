#include "sim/module/module.h"

#include <algorithm>

#include "base/format.h"
#include "ota/frames.h"
#include "ota/update.h"
#include "sim/module/checksum.h"

namespace tavo {
namespace {

constexpr uint32_t pageSize = 4096;

uint16_t le16(std::span<const uint8_t> f, size_t at) { return uint16_t(f[at] | f[at + 1] << 8); }
uint32_t le32(std::span<const uint8_t> f, size_t at) {
  return uint32_t(f[at]) | uint32_t(f[at + 1]) << 8 | uint32_t(f[at + 2]) << 16 | uint32_t(f[at + 3]) << 24;
}

bool matches(const moduleFault& f, uint8_t op, int nthOfOp, int nthOfAll) {
  if (f.command && *f.command != op) return false;
  if (f.nth && *f.nth != (f.command ? nthOfOp : nthOfAll)) return false;
  return true;
}

}  // namespace

scannerModule::scannerModule(moduleConfig c) : cfg_(std::move(c)), frontier_(cfg_.flashBase) {}

std::vector<Notification> scannerModule::onWrite(std::span<const uint8_t> frame) {
  std::lock_guard lk(mu_);
  if (cfg_.recordFrames) frames_.emplace_back(frame.begin(), frame.end());
  if (frame.empty()) {
    error("empty write");
    return {};
  }
  const uint8_t op = frame[0];
  const int nthOfOp = seen_[op]++;
  const int nthOfAll = total_++;
  std::vector<uint8_t> answer = handle(frame);
  if (op == opReboot || answer.empty()) return {};  // REBOOT and malformed frames get no answer

  Notification n{cfg_.latency, std::move(answer)};
  for (const auto& f : cfg_.faults) {
    if (!matches(f, op, nthOfOp, nthOfAll)) continue;
    switch (f.kind) {
      case answerFault::none: break;
      case answerFault::noAnswer: return {};
      case answerFault::late: n.delay = f.delay; break;
      case answerFault::empty: n.bytes.clear(); break;
      case answerFault::shortAnswer: n.bytes.resize(std::min(n.bytes.size(), f.length)); break;
    }
  }
  return {std::move(n)};
}

std::vector<uint8_t> scannerModule::handle(std::span<const uint8_t> f) {
  const uint8_t op = f[0];
  auto malformed = [&](const char* what) {
    error(fmt("malformed %s frame: % X", what, f));
    return std::vector<uint8_t>{};
  };
  switch (op) {
    case opNvdsType:
      if (f.size() != 7 || le16(f, 1) != 3) return malformed("NVDS_TYPE");
      return cfg_.nvds;
    case opGetStrBase: {
      if (f.size() != 7 || le16(f, 1) != 3) return malformed("GET_STR_BASE");
      std::vector<uint8_t> a = cfg_.baseHead;
      a.resize(4);
      for (int i = 0; i < 4; ++i) a.push_back(uint8_t(cfg_.flashBase >> (8 * i)));
      a.insert(a.end(), cfg_.baseTail.begin(), cfg_.baseTail.end());
      return a;
    }
    case opPageErase: {
      if (f.size() != 7 || le16(f, 1) != 7) return malformed("PAGE_ERASE");
      const uint32_t address = le32(f, 3);
      if (address % pageSize != 0) {
        error(fmt("PAGE_ERASE 0x%08X: not a page address", address));
      } else {
        erasePage(address);
      }
      return {op, moduleDone};
    }
    case opWriteData: {
      if (f.size() < 9 || le16(f, 1) != 9 || le16(f, 7) == 0 || f.size() != 9u + le16(f, 7))
        return malformed("WRITE_DATA");
      return {op, write(le32(f, 3), f.subspan(9)) ? moduleDone : moduleRefused};
    }
    case opReboot: {
      if (f.size() != 11 || le16(f, 1) != 10) return malformed("REBOOT");
      rebootOutcome r;
      r.length = le32(f, 3);
      r.checksum = le32(f, 7);
      r.lengthMatched = bytesWritten_ == r.length && allWritten(cfg_.flashBase, r.length);
      std::optional<uint32_t> sum = checksumThrough(uint64_t(cfg_.flashBase) + r.length);
      if (!sum) error(fmt("REBOOT: the flash checksum to 0x%08X can no longer be read", cfg_.flashBase + r.length));
      r.flashChecksum = sum.value_or(0);
      r.checksumMatched = sum && r.checksum == r.flashChecksum;
      if (!r.lengthMatched)
        error(fmt("REBOOT: length %d does not match the %d bytes written", r.length, bytesWritten_));
      if (!r.checksumMatched) error(fmt("REBOOT: checksum 0x%08X, flash has 0x%08X", r.checksum, r.flashChecksum));
      reboot_ = r;
      return {};
    }
    default: error(fmt("unknown opcode 0x%02X", op)); return {};
  }
}

void scannerModule::erasePage(uint32_t address) {
  page& p = pages_[address];
  bytesWritten_ -= uint64_t(p.counted);  // what an erase wipes no longer counts as written
  p.data = std::vector<uint8_t>();
  p.written = std::vector<bool>();
  p.writtenCount = 0;
  p.counted = 0;
  p.digest.reset();
  p.erased = true;
  ++erased_;
  // Rewriting what the frontier already covered takes it back to this page.
  if (uint64_t(address) + pageSize > cfg_.flashBase && address < frontier_) {
    frontier_ = std::max<uint64_t>(address, cfg_.flashBase);
    running_ = frontier_ == cfg_.flashBase ? 0 : p.sumAtStart;
  }
}

bool scannerModule::write(uint32_t address, std::span<const uint8_t> data) {
  const uint64_t end = uint64_t(address) + data.size();
  if (end > (1ull << 32)) {
    error(fmt("WRITE_DATA 0x%08X: beyond the address space", address));
    return false;
  }
  // The whole frame is checked before a byte is programmed: a frame sent again after a lost answer
  // must not half overwrite what it wrote the first time.
  if (std::optional<uint32_t> at = firstUnerased(address, end)) {
    error(fmt("write into a page not erased: 0x%08X", *at));
    return false;
  }
  for (size_t i = 0; i < data.size(); ++i) {
    const uint32_t a = address + uint32_t(i);
    page& p = pages_[a & ~(pageSize - 1)];
    const uint32_t at = a % pageSize;
    if (p.data.empty()) {
      p.data.assign(pageSize, 0xFF);
      p.written.assign(pageSize, false);
    }
    const bool worn = cfg_.corruptOffset && uint64_t(a) == uint64_t(cfg_.flashBase) + *cfg_.corruptOffset;
    p.data[at] = worn ? uint8_t(data[i] ^ 0x01) : data[i];
    p.written[at] = true;
    ++p.writtenCount;
    ++p.counted;
    ++bytesWritten_;
  }
  advanceFrontier();
  return true;
}

// A page kept only as its digest was written completely; a page never erased holds no byte that
// can be programmed.
std::optional<uint32_t> scannerModule::firstUnerased(uint64_t from, uint64_t end) {
  for (uint64_t a = from; a < end;) {
    const uint32_t start = uint32_t(a) & ~(pageSize - 1);
    const uint64_t stop = std::min<uint64_t>(end, uint64_t(start) + pageSize);
    auto it = pages_.find(start);
    if (it == pages_.end() || !it->second.erased || it->second.digest) return uint32_t(a);
    for (; a < stop; ++a)
      if (writtenAt(it->second, uint32_t(a - start))) return uint32_t(a);
  }
  return std::nullopt;
}

void scannerModule::advanceFrontier() {
  const uint64_t skip = uint64_t(cfg_.flashBase) + 256;  // REBOOT's checksum leaves these out
  while (frontier_ < (1ull << 32)) {
    const uint32_t start = uint32_t(frontier_) & ~(pageSize - 1);
    auto it = pages_.find(start);
    if (it == pages_.end() || it->second.digest) return;
    page& p = it->second;
    if (frontier_ == start) p.sumAtStart = running_;
    uint32_t at = uint32_t(frontier_ - start), end = at;
    while (end < pageSize && writtenAt(p, end)) ++end;
    const uint64_t from = std::max<uint64_t>(frontier_, skip), to = uint64_t(start) + end;
    if (to > from)
      running_ = moduleChecksum(std::span(p.data).subspan(size_t(from - start), size_t(to - from)), running_);
    frontier_ = to;
    if (end < pageSize) return;
    if (!cfg_.keepFlash && p.writtenCount == int(pageSize)) {
      p.digest = sha256(p.data);
      p.data = std::vector<uint8_t>();  // frees it; "= {}" would keep the capacity
      p.written = std::vector<bool>();
    }
  }
}

std::optional<uint32_t> scannerModule::checksumThrough(uint64_t end) {
  const uint64_t skip = uint64_t(cfg_.flashBase) + 256;
  if (end <= skip) return 0;
  if (end == frontier_) return running_;
  // Start from the running value at the frontier, or at the start of the page holding `end`.
  uint64_t at = frontier_;
  uint32_t sum = running_;
  if (end < frontier_) {
    const uint32_t start = uint32_t(end - 1) & ~(pageSize - 1);
    auto it = pages_.find(start);
    if (it == pages_.end()) return std::nullopt;
    at = std::max<uint64_t>(start, cfg_.flashBase);
    sum = at == cfg_.flashBase ? 0 : it->second.sumAtStart;
  }
  at = std::max(at, skip);
  if (at >= end) return sum;
  std::optional<std::vector<uint8_t>> rest = readLocked(uint32_t(at), size_t(end - at));
  if (!rest) return std::nullopt;
  return moduleChecksum(*rest, sum);
}

std::optional<std::vector<uint8_t>> scannerModule::readLocked(uint32_t address, size_t n) {
  std::vector<uint8_t> out;
  out.reserve(n);
  const uint64_t end = std::min<uint64_t>(uint64_t(address) + n, 1ull << 32);
  for (uint64_t a = address; a < end;) {
    const uint32_t start = uint32_t(a) & ~(pageSize - 1);
    const uint64_t stop = std::min<uint64_t>(end, uint64_t(start) + pageSize);
    auto it = pages_.find(start);
    if (it != pages_.end() && it->second.digest) return std::nullopt;
    for (; a < stop; ++a) out.push_back(it == pages_.end() ? 0x00 : byteAt(it->second, uint32_t(a - start)));
  }
  return out;
}

bool scannerModule::allWritten(uint32_t address, uint64_t n) {
  const uint64_t end = uint64_t(address) + n;
  if (end > (1ull << 32)) return false;
  for (uint64_t a = address; a < end;) {
    const uint32_t start = uint32_t(a) & ~(pageSize - 1);
    const uint64_t stop = std::min<uint64_t>(end, uint64_t(start) + pageSize);
    auto it = pages_.find(start);
    if (it == pages_.end()) return false;
    if (it->second.digest) {
      a = stop;  // a digest stands for a page written completely
      continue;
    }
    for (; a < stop; ++a)
      if (!writtenAt(it->second, uint32_t(a - start))) return false;
  }
  return true;
}

std::vector<uint8_t> scannerModule::readFlash(uint32_t address, size_t n) {
  std::lock_guard lk(mu_);
  return readLocked(address, n).value_or(std::vector<uint8_t>{});
}

// Page by page in place: no copy of the flash, and digests where only digests are kept.
bool scannerModule::flashEquals(std::span<const uint8_t> image) {
  std::lock_guard lk(mu_);
  const uint64_t base = cfg_.flashBase, end = base + image.size();
  if (end > (1ull << 32)) return false;
  for (uint64_t a = base; a < end;) {
    const uint32_t start = uint32_t(a) & ~(pageSize - 1);
    const uint64_t stop = std::min<uint64_t>(end, uint64_t(start) + pageSize);
    const auto want = image.subspan(size_t(a - base), size_t(stop - a));
    auto it = pages_.find(start);
    if (it == pages_.end()) {
      if (std::any_of(want.begin(), want.end(), [](uint8_t b) { return b != 0; })) return false;
    } else if (it->second.digest) {
      if (a != start || stop != uint64_t(start) + pageSize || sha256(want) != *it->second.digest) return false;
    } else {
      for (size_t k = 0; k < want.size(); ++k)
        if (byteAt(it->second, uint32_t(a - start + k)) != want[k]) return false;
    }
    a = stop;
  }
  return true;
}

std::optional<rebootOutcome> scannerModule::reboot() {
  std::lock_guard lk(mu_);
  return reboot_;
}

std::vector<std::string> scannerModule::errors() {
  std::lock_guard lk(mu_);
  return errors_;
}

std::vector<std::vector<uint8_t>> scannerModule::frames() {
  std::lock_guard lk(mu_);
  return frames_;
}

int scannerModule::erasedPages() {
  std::lock_guard lk(mu_);
  return erased_;
}

void scannerModule::restart(uint32_t newBase) {
  std::lock_guard lk(mu_);
  for (auto& [address, p] : pages_) p.counted = 0;
  bytesWritten_ = 0;
  cfg_.flashBase = newBase;
  frontier_ = newBase;
  running_ = 0;
  advanceFrontier();
}

uint32_t scannerModule::flashBase() {
  std::lock_guard lk(mu_);
  return cfg_.flashBase;
}

}  // namespace tavo
