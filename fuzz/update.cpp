// The update procedure against a module whose every answer comes from the fuzz input: payload
// sizes (or their errors), answers to each request (any length, or a transport error), and the
// REBOOT write's result. Whatever the module says, the frames stay well formed, the flash-touched
// result is true exactly when an erase was sent, and a completed run wrote the whole image once.

#include "ota/update.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <string>
#include <vector>

#include "base/format.h"
#include "check.h"
#include "ota/frames.h"

namespace {
using namespace tavo;

uint32_t le32(const std::vector<uint8_t>& f, size_t at) {
  return uint32_t(f[at]) | uint32_t(f[at + 1]) << 8 | uint32_t(f[at + 2]) << 16 | uint32_t(f[at + 3]) << 24;
}

class fuzzedModule final : public otaTransport {
 public:
  explicit fuzzedModule(FuzzedDataProvider& in) : in_(in) {}

  Result<int> Payload() override {
    ++payloads;
    if (in_.remaining_bytes() == 0) return 235;
    switch (in_.ConsumeIntegralInRange<int>(0, 7)) {
      case 0: return failf("sim: payload %d", payloads);
      case 1: return in_.ConsumeIntegral<int>();
      default: return in_.ConsumeIntegralInRange<int>(1, 240);
    }
  }
  Result<std::vector<uint8_t>> Request(std::span<const uint8_t> frame, std::string_view label,
                                       Duration limit) override {
    sent.emplace_back(frame.begin(), frame.end());
    FUZZ_CHECK(limit == (frame[0] <= opGetStrBase ? 5s : 10s));
    FUZZ_CHECK(label == labelOf(frame[0]));
    if (in_.remaining_bytes() == 0) return std::vector<uint8_t>(8, 0);
    if (in_.ConsumeIntegralInRange<int>(0, 15) == 0) return failf("%s: sim fault", label);
    return in_.ConsumeBytes<uint8_t>(in_.ConsumeIntegralInRange<size_t>(0, 16));
  }
  Status Write(std::span<const uint8_t> frame, std::string_view label, Duration limit) override {
    sent.emplace_back(frame.begin(), frame.end());
    FUZZ_CHECK(label == "REBOOT" && limit == 10s);
    if (in_.remaining_bytes() > 0 && in_.ConsumeBool()) return fail("REBOOT: sim fault");
    return ok();
  }

  static std::string_view labelOf(uint8_t op) {
    switch (op) {
      case opNvdsType: return "NVDS_TYPE";
      case opGetStrBase: return "GET_STR_BASE";
      case opPageErase: return "PAGE_ERASE";
      case opWriteData: return "WRITE_DATA";
      default: return "?";
    }
  }

  std::vector<std::vector<uint8_t>> sent;
  int payloads = 0;

 private:
  FuzzedDataProvider& in_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  std::vector<uint8_t> image(in.ConsumeIntegralInRange<size_t>(0, 9000));
  for (size_t i = 0; i < image.size(); ++i) image[i] = uint8_t(i * 31 + 7);
  bool preflightRefuses = in.ConsumeIntegralInRange<int>(0, 7) == 0;

  fuzzedModule m(in);
  int lastPercent = 0;
  bool preflightAsked = false;
  const otaResult r = runOTA(m, image,
                             {.log = [](const std::string& line) { FUZZ_CHECK(!line.empty()); },
                              .progress =
                                  [&](const otaProgress& p) {
                                    FUZZ_CHECK(p.percent >= lastPercent && p.percent <= 100);
                                    FUZZ_CHECK(p.written <= p.total && p.total <= image.size());
                                    lastPercent = p.percent;
                                  },
                              .pause = [](Duration d) { FUZZ_CHECK(d > 0s && d <= 150ms); },
                              .preflight = [&]() -> Status {
                                FUZZ_CHECK(!preflightAsked);
                                preflightAsked = true;
                                FUZZ_CHECK(m.sent.size() == 2);
                                if (preflightRefuses) return fail("тайм-аут подготовки OTA: стирание Flash отменено");
                                return ok();
                              }});

  bool erased = false;
  uint32_t base = 0;
  uint64_t written = 0;
  for (size_t k = 0; k < m.sent.size(); ++k) {
    const auto& f = m.sent[k];
    switch (f[0]) {
      case opPageErase:
        FUZZ_CHECK(f.size() == 7 && preflightAsked);
        if (!erased) base = le32(f, 3);
        FUZZ_CHECK(uint64_t(le32(f, 3)) + otaPageSize <= (1ull << 32));
        erased = true;
        break;
      case opWriteData: {
        FUZZ_CHECK(erased && f.size() >= 10 && f.size() <= 9 + 235);
        const size_t n = size_t(f[7] | f[8] << 8);
        FUZZ_CHECK(n >= 1 && f.size() == 9 + n);
        FUZZ_CHECK(le32(f, 3) == base + uint32_t(written));
        FUZZ_CHECK(std::equal(f.begin() + 9, f.end(), image.begin() + std::ptrdiff_t(written)));
        written += n;
        break;
      }
      case opReboot:
        FUZZ_CHECK(k + 1 == m.sent.size() && written == image.size());
        FUZZ_CHECK(f.size() == 11 && le32(f, 3) == image.size() && le32(f, 7) == imageChecksum(image));
        break;
      default: FUZZ_CHECK(k < 2 && f.size() == 7);
    }
  }
  FUZZ_CHECK(r.flashTouched == erased);
  FUZZ_CHECK(written <= image.size());
  if (r.status) {
    FUZZ_CHECK(!m.sent.empty() && m.sent.back()[0] == opReboot && lastPercent == 100);
  } else {
    FUZZ_CHECK(!r.status.error().text.empty());
    if (image.empty()) FUZZ_CHECK(m.sent.empty() && r.status.error().text == "недопустимый размер BIN");
  }
  return 0;
}
