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

OtaResult failed(bool touched, Error e) { return {touched, std::unexpected(std::move(e))}; }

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
  const uint64_t pages = (length + otaPageSize - 1) / otaPageSize;
  if (at.erased < pages) return int(20 * at.erased / pages);
  return int(at.written * 78 / length + 20);
}

namespace {

// A failure after erasing began: resumable when the link, not the module, failed.
OtaResult failedFlashing(Error e) {
  OtaResult r = failed(true, e);
  r.resumable = e.code == errc::linkLost || e.code == errc::unreachable;
  return r;
}

}  // namespace

OtaResult runOTA(otaTransport& t, std::span<const uint8_t> image, const LogSink& log, const ProgressSink& progress,
                 const std::function<void(Duration)>& pause, const std::function<Status()>& preflight,
                 const std::function<Status()>& boundary, otaPosition* position) {
  const uint64_t length = image.size();
  if (length == 0 || length > 0xFFFFFFFFull)
    return failed(false, makeError(errc::invalidInput, "недопустимый размер BIN"));
  otaPosition own;
  otaPosition& at = position ? *position : own;
  const bool resuming = at.started;
  // Before erasing began a failure leaves the flash as it was; once begun, every failure is
  // one of a touched flash, on this link or an earlier one.
  const auto before = [&](Error e) { return resuming ? failedFlashing(std::move(e)) : failed(false, std::move(e)); };

  if (!resuming) progress("Подготовка", 0);
  log("NVDS_TYPE: запрос параметров модуля");
  auto nvds = t.Request(nvdsTypeFrame, "NVDS_TYPE", queryLimit);
  if (!nvds) {
    OtaResult r = before(nvds.error());
    r.unanswered = !resuming && nvds.error().code == errc::unanswered;
    return r;
  }
  if (nvds->empty()) return before(makeError(errc::invalidInput, "пустой ответ NVDS_TYPE"));
  log(fmt("NVDS: % X", *nvds));

  const uint32_t sum = imageChecksum(image);
  log(fmt("CRC32 (TAVO): 0x%08X", sum));

  log("GET_STR_BASE: запрос адреса Flash");
  auto baseAnswer = t.Request(getStrBaseFrame, "GET_STR_BASE", queryLimit);
  if (!baseAnswer) return before(baseAnswer.error());
  if (baseAnswer->size() < 8)
    return before(errorf(errc::invalidInput, "GET_STR_BASE: короткий ответ (%d байт)", baseAnswer->size()));
  const auto& a = *baseAnswer;
  const uint32_t base = uint32_t(a[4]) | uint32_t(a[5]) << 8 | uint32_t(a[6]) << 16 | uint32_t(a[7]) << 24;
  if (resuming && base != at.base) {
    OtaResult r = failed(true, errorf(errc::invalidInput,
                                      "адрес Flash изменился: 0x%08X вместо 0x%08X — модуль перезапущен, "
                                      "продолжение невозможно",
                                      base, at.base));
    r.restarted = true;
    return r;
  }

  const uint64_t pages = (length + otaPageSize - 1) / otaPageSize;
  if (pages * otaPageSize + base > (1ull << 32))
    return before(errorf(errc::invalidInput, "переполнение адреса Flash: 0x%08X", base));

  auto payload = checkedPayload(t);
  if (!payload) return before(payload.error());
  log(fmt("Flash base: 0x%08X; pages: %d; payload: %d", base, pages, *payload));

  auto atBoundary = [&]() -> Status { return boundary ? boundary() : ok(); };
  auto erase = [&](uint64_t i) -> Status {
    if (Status s = atBoundary(); !s) return s;
    const uint32_t address = base + uint32_t(i * otaPageSize);
    auto r = t.Request(pageEraseFrame(address), "PAGE_ERASE", flashLimit);
    if (!r) return fail(errorf("стирание 0x%08X: %w", address, r.error()));
    pause(erasePause);
    return ok();
  };

  // Where the writes begin: at 0 once every page is erased; on a resumption, at the first page
  // the unanswered frame may have reached, erased again (a frame may end in the next page).
  uint64_t offset = 0;
  if (!resuming) {
    if (preflight) {
      if (Status s = preflight(); !s) return failed(false, s.error());
    }
    at.started = true;
    at.base = base;
  }
  if (at.erased < pages) {
    // From here on the flash may have changed, whatever happens.
    if (!resuming) {
      progress("Стирание Flash", 0);
      log("Стирание Flash. Не выключайте сканер.");
    } else {
      log(fmt("Продолжение стирания с 0x%08X (%d/%d страниц)", base + uint32_t(at.erased * otaPageSize), at.erased,
              pages));
    }
    for (uint64_t i = at.erased; i < pages; ++i) {
      if (Status s = erase(i); !s) return failedFlashing(s.error());
      at.erased = i + 1;
      progress("Стирание Flash", int(20 * (i + 1) / pages));
    }
    log("Стирание завершено. Запись прошивки.");
    progress("Запись прошивки", 20);
  } else if (at.written < length) {
    const uint64_t first = at.written / otaPageSize;
    const uint64_t last = (std::min<uint64_t>(at.written + otaMaxPayload, length) - 1) / otaPageSize;
    offset = first * otaPageSize;
    log(fmt("Продолжение с 0x%08X: страница стирается заново", base + uint32_t(offset)));
    progress(fmt("Запись прошивки: %d / %d байт", offset, length), int(offset * 78 / length + 20));
    for (uint64_t i = first; i <= last; ++i)
      if (Status s = erase(i); !s) return failedFlashing(s.error());
  } else {
    offset = length;  // every frame was answered: REBOOT is what remains
  }

  while (offset < length) {
    if (Status s = atBoundary(); !s) return failed(true, s.error());
    auto p = checkedPayload(t);
    if (!p) return failedFlashing(p.error());
    const uint64_t n = std::min<uint64_t>(uint64_t(*p), length - offset);
    const uint32_t address = base + uint32_t(offset);
    auto r = t.Request(writeDataFrame(address, image.subspan(offset, n)), "WRITE_DATA", flashLimit);
    if (!r) return failedFlashing(errorf("запись 0x%08X (%d/%d): %w", address, offset, length, r.error()));
    const uint64_t end = offset + n;
    at.written = std::max(at.written, end);
    progress(fmt("Запись прошивки: %d / %d байт", end, length), int(end * 78 / length + 20));
    pause(writePause);
    offset = end;
  }

  log("Все блоки переданы; отправка REBOOT.");
  if (Status s = atBoundary(); !s) return failed(true, s.error());
  progress("Перезагрузка", 98);
  // A write without response is queued even without a link: REBOOT would seem sent to a module
  // that never gets it.
  if (std::optional<bool> up = t.Connected(); up && !*up)
    return failedFlashing(makeError(errc::linkLost, "REBOOT не отправлен: соединение с модулем уже разорвано"));
  if (Status s = t.Write(rebootFrame(uint32_t(length), sum), "REBOOT", flashLimit); !s)
    return failed(true, errorf("результат REBOOT не подтвержден: %w", s.error()));
  pause(rebootPause);
  progress("Команда REBOOT отправлена", 100);
  log("OTA: передача завершена. Проверьте запуск модуля и версию прошивки (чтение версии не предусмотрено исходным "
      "протоколом).");
  return {true, ok()};
}

}  // namespace tavo
