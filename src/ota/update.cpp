#include "ota/update.h"

#include <algorithm>
#include <array>

#include "base/format.h"
#include "ota/checksum.h"
#include "ota/frames.h"

namespace tavo {
namespace {

constexpr Duration queryLimit = 5s;
constexpr Duration flashLimit = 10s;
constexpr Duration erasePause = 20ms;
constexpr Duration writePause = 5ms;
constexpr Duration rebootPause = 150ms;

// A transport's payload says how long a frame it carries: a WRITE_DATA frame of that many image
// bytes. REBOOT, the longest of the other frames, must fit it too, or the update would erase and
// write the whole image only to find at the end that REBOOT cannot be sent.
const size_t writeDataHead = writeDataFrame(0, std::array<uint8_t, 1>{}).size() - 1;
const size_t rebootLength = rebootFrame(0, 0).size();

Result<int> checkedPayload(otaTransport& t) {
  Result<int> p = t.Payload();
  if (!p) return p;
  if (*p < 1 || *p > otaMaxPayload) return failf(errc::invalidInput, "недопустимый payload: %d", *p);
  if (const size_t frame = writeDataHead + size_t(*p); frame < rebootLength)
    return failf(errc::invalidInput,
                 "недопустимый payload: %d: кадр REBOOT (%d байт) длиннее предела записи канала (%d байт)", *p,
                 rebootLength, frame);
  return p;
}

otaResult failed(bool touched, Error e) { return {touched, std::unexpected(std::move(e))}; }

// A failure after erasing began: resumable when the link, not the module, failed.
otaResult failedFlashing(Error e) {
  otaResult r = failed(true, e);
  r.resumable = e.code == errc::linkLost || e.code == errc::unreachable;
  return r;
}

uint64_t pagesOf(uint64_t length) { return (length + otaPageSize - 1) / otaPageSize; }

int writePercent(uint64_t end, uint64_t length) { return int(end * 78 / length + 20); }

// The steps of one update over one link, from the position it is given. Each step keeps the
// position up to date as the module answers; its errors are the transport's, wrapped as the
// step says.
class procedure {
 public:
  procedure(otaTransport& t, std::span<const uint8_t> image, const otaHooks& h, otaPosition& at)
      : t_(t), image_(image), h_(h), at_(at), length_(image.size()), pages_(pagesOf(image.size())) {}

  // NVDS_TYPE and GET_STR_BASE, the image against the flash's address space and the payload
  // against the frames. `base` is what the module gave; `nvdsUnanswered` says which request failed.
  Status query() {
    log("NVDS_TYPE: запрос параметров модуля");
    auto nvds = t_.Request(nvdsTypeFrame, "NVDS_TYPE", queryLimit);
    if (!nvds) {
      nvdsUnanswered = nvds.error().code == errc::unanswered;
      return fail(nvds.error());
    }
    if (nvds->empty()) return fail(errc::invalidInput, "пустой ответ NVDS_TYPE");
    log(fmt("NVDS: % X", *nvds));
    sum_ = imageChecksum(image_);
    log(fmt("CRC32 (TAVO): 0x%08X", sum_));

    log("GET_STR_BASE: запрос адреса Flash");
    auto answer = t_.Request(getStrBaseFrame, "GET_STR_BASE", queryLimit);
    if (!answer) return fail(answer.error());
    if (answer->size() < 8) return failf(errc::invalidInput, "GET_STR_BASE: короткий ответ (%d байт)", answer->size());
    const auto& a = *answer;
    base = uint32_t(a[4]) | uint32_t(a[5]) << 8 | uint32_t(a[6]) << 16 | uint32_t(a[7]) << 24;
    if (at_.started && base != at_.base) return ok();  // the caller tells a restarted module apart
    if (pages_ * otaPageSize + base > (1ull << 32))
      return failf(errc::invalidInput, "переполнение адреса Flash: 0x%08X", base);
    auto payload = checkedPayload(t_);
    if (!payload) return fail(payload.error());
    log(fmt("Flash base: 0x%08X; pages: %d; payload: %d", base, pages_, *payload));
    queried = true;
    return ok();
  }

  // Pages from `first` to the image's end, each answered before the next.
  Status eraseFrom(uint64_t first) {
    for (uint64_t i = first; i < pages_; ++i) {
      if (Status s = erase(i); !s) return s;
      at_.erased = i + 1;
      progress({.stage = updateStage::erase, .percent = int(20 * (i + 1) / pages_)});
    }
    return ok();
  }

  // Pages [first, last] again, for a resumption.
  Status eraseAgain(rewritePages p) {
    for (uint64_t i = p.first; i <= p.last; ++i)
      if (Status s = erase(i); !s) return s;
    return ok();
  }

  // The image from `offset` to its end. A failure of the boundary is no link's: it is marked so.
  Status writeFrom(uint64_t offset) {
    while (offset < length_) {
      if (Status s = atBoundary(); !s) {
        stoppedAtBoundary = true;
        return s;
      }
      auto p = checkedPayload(t_);
      if (!p) return fail(p.error());
      const uint64_t n = std::min<uint64_t>(uint64_t(*p), length_ - offset);
      const uint32_t address = at_.base + uint32_t(offset);
      auto r = t_.Request(writeDataFrame(address, image_.subspan(offset, n)), "WRITE_DATA", flashLimit);
      if (!r) return fail(errorf("запись 0x%08X (%d/%d): %w", address, offset, length_, r.error()));
      const uint64_t end = offset + n;
      at_.written = std::max(at_.written, end);
      progress({.stage = updateStage::write, .percent = writePercent(end, length_), .written = end, .total = length_});
      pause(writePause);
      offset = end;
    }
    return ok();
  }

  // REBOOT with the whole image's length and checksum. Only a link found lost before the send is
  // resumable; a send that fails may have reached the module.
  otaResult reboot() {
    log("Все блоки переданы; отправка REBOOT.");
    if (Status s = atBoundary(); !s) return failed(true, s.error());
    progress({.stage = updateStage::reboot, .percent = 98});
    // A write without response is queued even without a link: REBOOT would seem sent to a module
    // that never gets it.
    if (std::optional<bool> up = t_.Connected(); up && !*up)
      return failedFlashing(makeError(errc::linkLost, "REBOOT не отправлен: соединение с модулем уже разорвано"));
    if (Status s = t_.Write(rebootFrame(uint32_t(length_), sum_), "REBOOT", flashLimit); !s)
      return failed(true, errorf("результат REBOOT не подтвержден: %w", s.error()));
    pause(rebootPause);
    progress({.stage = updateStage::rebootSent, .percent = 100});
    log("OTA: передача завершена. Проверьте запуск модуля и версию прошивки (чтение версии не предусмотрено "
        "исходным протоколом).");
    return {true, ok()};
  }

  uint64_t pages() const { return pages_; }
  uint64_t length() const { return length_; }
  void log(const std::string& line) const {
    if (h_.log) h_.log(line);
  }
  void progress(const otaProgress& p) const {
    if (h_.progress) h_.progress(p);
  }

  uint32_t base = 0;
  bool queried = false;
  bool nvdsUnanswered = false;
  bool stoppedAtBoundary = false;

 private:
  Status atBoundary() const { return h_.boundary ? h_.boundary() : ok(); }
  void pause(Duration d) const {
    if (h_.pause) h_.pause(d);
  }
  Status erase(uint64_t i) {
    if (Status s = atBoundary(); !s) return s;
    const uint32_t address = at_.base + uint32_t(i * otaPageSize);
    auto r = t_.Request(pageEraseFrame(address), "PAGE_ERASE", flashLimit);
    if (!r) return fail(errorf("стирание 0x%08X: %w", address, r.error()));
    pause(erasePause);
    return ok();
  }

  otaTransport& t_;
  std::span<const uint8_t> image_;
  const otaHooks& h_;
  otaPosition& at_;
  uint64_t length_;
  uint64_t pages_;
  uint32_t sum_ = 0;
};

}  // namespace

std::string unansweredText(std::string_view label, Duration limit) {
  return fmt("%s: тайм-аут NOTIFY (%s)", label, limit);
}

Error unansweredError(std::string_view label, Duration limit) {
  return makeError(errc::unanswered, unansweredText(label, limit));
}

uint32_t imageChecksum(std::span<const uint8_t> image) {
  return image.size() > otaUnsummedBytes ? checksum(image.subspan(otaUnsummedBytes)) : 0;
}

int positionPercent(const otaPosition& at, uint64_t length) {
  if (length == 0) return 0;
  const uint64_t pages = pagesOf(length);
  if (at.erased < pages) return int(20 * at.erased / pages);
  return writePercent(at.written, length);
}

rewritePages pagesToRewrite(uint64_t written, uint64_t length) {
  const uint64_t first = written / otaPageSize;
  // The frame may carry up to otaMaxPayload bytes, but never past the image's last byte.
  const uint64_t last = (std::min<uint64_t>(written + otaMaxPayload, length) - 1) / otaPageSize;
  return {first, std::max(first, last)};
}

otaResult runOTA(otaTransport& t, std::span<const uint8_t> image, const otaHooks& hooks) {
  otaPosition at;
  return runOTA(t, image, hooks, at);
}

namespace {

otaResult runSteps(procedure& p, const otaHooks& hooks, otaPosition& at) {
  const uint64_t length = p.length();
  const bool resuming = at.started;
  // Before erasing began a failure leaves the flash as it was; once begun, every failure is one
  // of a touched flash, on this link or an earlier one.
  const auto before = [&](Error e) { return resuming ? failedFlashing(std::move(e)) : failed(false, std::move(e)); };

  if (!resuming) p.progress({.stage = updateStage::prepare});
  if (Status s = p.query(); !s) {
    otaResult r = before(s.error());
    r.unanswered = !resuming && p.nvdsUnanswered;
    return r;
  }
  if (resuming && p.base != at.base) {
    otaResult r = failed(true, errorf(errc::invalidInput,
                                      "адрес Flash изменился: 0x%08X вместо 0x%08X — модуль перезапущен, "
                                      "продолжение невозможно",
                                      p.base, at.base));
    r.restarted = true;
    return r;
  }
  if (hooks.queried) hooks.queried();

  uint64_t offset = 0;
  if (!resuming) {
    if (hooks.preflight) {
      if (Status s = hooks.preflight(); !s) return failed(false, s.error());
    }
    at.started = true;
    at.base = p.base;
  }
  // From here on the flash may have changed, whatever happens.
  if (at.erased < p.pages()) {
    if (!resuming) {
      p.progress({.stage = updateStage::erase});
      p.log("Стирание Flash. Не выключайте сканер.");
    } else {
      p.log(fmt("Продолжение стирания с 0x%08X (%d/%d страниц)", at.base + uint32_t(at.erased * otaPageSize), at.erased,
                p.pages()));
    }
    if (Status s = p.eraseFrom(at.erased); !s) return failedFlashing(s.error());
    p.log("Стирание завершено. Запись прошивки.");
    p.progress({.stage = updateStage::write, .percent = 20});
  } else if (at.written < length) {
    // A frame may end in the next page: every page the unanswered frame may reach is erased again.
    const rewritePages again = pagesToRewrite(at.written, length);
    offset = again.first * otaPageSize;
    p.log(fmt("Продолжение с 0x%08X: страница стирается заново", at.base + uint32_t(offset)));
    p.progress(
        {.stage = updateStage::write, .percent = int(offset * 78 / length + 20), .written = offset, .total = length});
    if (Status s = p.eraseAgain(again); !s) return failedFlashing(s.error());
  } else {
    offset = length;  // every frame was answered: REBOOT is what remains
  }

  if (Status s = p.writeFrom(offset); !s)
    return p.stoppedAtBoundary ? failed(true, s.error()) : failedFlashing(s.error());
  return p.reboot();
}

}  // namespace

otaResult runOTA(otaTransport& t, std::span<const uint8_t> image, const otaHooks& hooks, otaPosition& at) {
  const uint64_t length = image.size();
  if (length == 0 || length > 0xFFFFFFFFull)
    return failed(false, makeError(errc::invalidInput, "недопустимый размер BIN"));
  procedure p(t, image, hooks, at);
  otaResult r = runSteps(p, hooks, at);
  r.queried = p.queried;
  return r;
}

}  // namespace tavo
