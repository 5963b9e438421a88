#include "app/launch.h"

#include <map>
#include <mutex>

#include "app/actions.h"
#include "app/browse.h"
#include "app/controls.h"
#include "app/events.h"
#include "app/log.h"
#include "app/workers.h"
#include "base/format.h"
#include "base/sha.h"
#include "ble/target.h"
#include "ota/firmware.h"
#include "ota/update.h"

namespace tavo {

namespace {

constexpr const char* cancelledText = "подключение отменено по тайм-ауту";
// The resolution the update's waits need, in milliseconds: its polls and pauses are 5 ms, and
// Windows' default timer tick of 15.6 ms would stretch each of them to a whole tick.
constexpr uint32_t waitResolution = 1;

// The teardown of one link, which may outlive the worker that started it.
struct teardown {
  Waitable w;
  bool done = false;  // under w.mu
  std::string call;   // the release call it is in, under w.mu
};

// Teardowns that have not returned yet, by device address. Never destroyed: a teardown still
// hanging at exit may finish while the process ends.
std::mutex teardownsMu;
std::map<uint64_t, std::shared_ptr<teardown>>& teardowns() {
  static auto* t = new std::map<uint64_t, std::shared_ptr<teardown>>;
  return *t;
}

// Closes the link on a worker of its own and waits for it at most teardownLimit: the outcome of
// the run is known already, and a release call that never returns must not hide it.
void closeLink(otaLink& link, uint64_t address, const LogSink& log) {
  if (!link.close) return;
  auto t = std::make_shared<teardown>();
  {
    std::lock_guard lk(teardownsMu);
    teardowns()[address] = t;
  }
  std::function<void(const char*)> calling = [t](const char* call) {
    std::lock_guard lk(t->w.mu);
    t->call = call;
  };
  std::shared_ptr<otaTransport> transport(std::move(link.transport));  // the link lives until it is closed
  startWorker([t, address, log, calling, close = std::move(link.close), transport]() mutable {
    close(log, calling);
    transport.reset();
    {
      std::lock_guard lk(t->w.mu);
      t->done = true;
    }
    {
      std::lock_guard lk(teardownsMu);
      auto it = teardowns().find(address);
      if (it != teardowns().end() && it->second == t) teardowns().erase(it);
    }
    clock().wake(t->w);
  });
  std::unique_lock lk(t->w.mu);
  if (clock().waitUntil(t->w, lk, clock().now() + teardownLimit, [&] { return t->done; })) return;
  const std::string call = t->call;
  lk.unlock();
  log(fmt("WinRT: освобождение GATT-ресурсов не завершилось за %s: %s не вернул управление", teardownLimit, call));
}

// The first searched row with the chosen address.
const device* targetRow() {
  auto c = chosen();
  if (!c) return nullptr;
  for (const auto& d : app().bleDevices)
    if (!d.Remembered && d.Address == c->Address) return &d;
  return nullptr;
}

// A module that restarts after REBOOT drops the link once Windows' supervision time-out passes:
// that is the evidence that it took the command. The success stands either way; the log says which.
void watchReboot(otaTransport& link, const LogSink& log) {
  const TimePoint sent = clock().now();
  const TimePoint end = sent + rebootWatch;
  for (;;) {
    std::optional<bool> up = link.Connected();
    if (!up) return;  // the link cannot tell
    if (!*up) {
      log(fmt("REBOOT: перезапуск подтверждён отключением модуля (через %s)", clock().now() - sent));
      return;
    }
    if (clock().now() >= end) break;
    clock().sleepFor(rebootPoll);
  }
  log(fmt("REBOOT: перезапуск не подтверждён отключением: модуль на связи %s после команды", rebootWatch));
}

Status otaBody(const otaJob& job, bool& touched) {
  const auto& h = job.hooks;
  auto guard = job.guard;
  // The system must not sleep while the module is being updated.
  if (h.setExecutionState) h.setExecutionState(esContinuous | esSystemRequired);
  struct awake {
    const appHooks& h;
    ~awake() {
      if (h.setExecutionState) h.setExecutionState(esContinuous);
    }
  } keepAwake{h};
  // Raised for the run and lowered on every way out, as the execution state is. A worker that
  // never returns keeps it raised until the process ends, and Windows drops it with the process.
  struct precise {
    const appHooks& h;
    bool granted = h.beginTimerPeriod && h.beginTimerPeriod(waitResolution);
    ~precise() {
      if (granted && h.endTimerPeriod) h.endTimerPeriod(waitResolution);
    }
  } preciseWaits{h};

  // Every line the worker logs is progress for the watchdog and names the stage it shows.
  LogSink log = [guard](const std::string& line) {
    guard->touch(clock().now(), line);
    workerLog(line);
  };

  auto image = readFirmware(job.path, uint64_t(job.size));
  if (!image) return fail(image.error());
  log(fmt("BIN SHA-256: %x", std::span<const uint8_t>(sha256(*image))));
  log("Подключение к OTA-сервису: TX / RX / Notify.");

  if (!h.openOTA) return fail("BLE: OTA-соединение недоступно");
  // One connection: its log line, then the link or the reason it did not open.
  auto connect = [&](int attempt, const std::string& which) -> Result<otaLink> {
    log(fmt("Connect %s (address type %d), %s", job.target.MAC(), job.target.AddressType, which));
    auto r = h.openOTA(job.target, job.verbose, attempt, log);
    if (!r) workerLog("Connect failed: " + r.error().text);
    return r;
  };
  auto ready = [&]() -> Status {
    if (guard->stopped()) return fail(cancelledText);
    log("OTA service найден, TX/RX и NOTIFY готовы.");
    return ok();
  };

  std::optional<otaLink> link;
  int opened = 0;  // the attempt that opened the link
  for (int n = 1; n <= connectAttempts; ++n) {
    workerProgress(fmt("Подключение BLE (%d/3)", n), 0);
    if (guard->stopped()) return fail(cancelledText);
    auto r = connect(n, fmt("attempt %d/3", n));
    if (r) {
      link = std::move(*r);
      opened = n;
      break;
    }
    if (n == connectAttempts) return fail(r.error());
    clock().sleepFor(attemptPause);
  }
  struct closer {
    otaLink& l;
    uint64_t address;
    const LogSink& log;
    ~closer() { closeLink(l, address, log); }
  } closeAtEnd{*link, job.target.Address, log};

  if (Status st = ready(); !st) return st;

  auto preflight = [guard]() -> Status {
    if (!guard->allowed(clock().now())) return fail("тайм-аут подготовки OTA: стирание Flash отменено");
    workerLog("Подготовка завершена: разрешено стирание Flash.");
    return ok();
  };
  auto pause = [](Duration d) { clock().sleepFor(d); };
  OtaResult r = runOTA(*link->transport, *image, log, workerProgress, pause, preflight);

  // A module whose firmware changed since Windows cached its GATT database answers nothing through
  // the cached handles. Nothing is erased yet: one more connection reads them uncached (as the
  // second attempt does).
  if (r.unanswered && !r.touched && opened != uncachedAttempt) {
    log("NVDS_TYPE без ответа: возможно, устарел кэш GATT. Повторное подключение без кэша (Flash не изменялась).");
    closeLink(*link, job.target.Address, log);
    workerProgress("Подключение BLE (без кэша)", 0);
    if (guard->stopped()) return fail(cancelledText);
    auto again = connect(uncachedAttempt, "без кэша GATT");
    if (!again) return fail(again.error());
    *link = std::move(*again);
    if (Status st = ready(); !st) return st;
    r = runOTA(*link->transport, *image, log, workerProgress, pause, preflight);
  }
  touched = r.touched;
  if (r.err) watchReboot(*link->transport, log);
  return r.err;
}

}  // namespace

void doneSignal::raise() {
  {
    std::lock_guard lk(w.mu);
    raised = true;
  }
  clock().wake(w);
}

std::optional<std::string> teardownPending(uint64_t address) {
  std::shared_ptr<teardown> t;
  {
    std::lock_guard lk(teardownsMu);
    auto it = teardowns().find(address);
    if (it == teardowns().end()) return std::nullopt;
    t = it->second;
  }
  std::lock_guard lk(t->w.mu);
  if (t->done) return std::nullopt;
  return t->call;
}

void startOTA() {
  auto& s = app();
  if (!currentActions().start) return;
  const device* row = targetRow();
  if (!row) return;
  device target = *row;
  // Windows still holds the last link to this device: a new one would meet its hung release.
  if (std::optional<std::string> step = teardownPending(target.Address)) {
    box("Windows ещё не освободил предыдущее соединение с этим устройством.\nЗависший вызов: " + *step +
            "\n\nПодождите и повторите или перезапустите программу.",
        mb::iconWarning);
    return;
  }

  uint64_t expected = preparedBLEAddress(s.confirmedScanner);
  if (expected != 0 && expected != target.Address) {
    std::string q = fmt(
        "MAC выбранного устройства отличается от шага 1.\nОжидался: %s\nОбнаружен: %s | %s\n\nПродолжайте только "
        "если точно убедились, что это тот же сканер.\nИспользовать этот адрес?",
        device{.Address = expected}.MAC(), target.Name, target.MAC());
    if (box(q, mb::question) != button::yes) return;
  }
  std::string version = s.hooks.version ? s.hooks.version() : std::string();
  std::string q = fmt(
      "Устройство: %s\nMAC: %s\nФайл: %s\nРазмер: %d байт\nВерсия до OTA (SX32): %s\n\nПодтвердите, что BIN "
      "предназначен именно для этого Bluetooth-модуля.\nСтирание Flash необратимо. Не выключайте сканер и "
      "Bluetooth.\n\nНачать обновление?",
      target.Name, target.MAC(), baseName(s.firmwarePath), s.firmwareSize, version);
  if (box(q, mb::question) != button::yes) return;

  otaJob job;
  job.verbose = ui().checked(ctl::verbose);
  job.path = s.firmwarePath;
  job.size = s.firmwareSize;
  job.target = target;
  job.hooks = s.hooks;

  s.busy = true;
  refresh();
  progress("Подготовка", 0);
  appendLog("--- OTA start: " + target.Label() + " ---");

  job.guard = std::make_shared<connectGuard>();
  job.guard->last = clock().now();
  s.currentGuard = job.guard;
  s.watchdogFired = false;
  job.done = std::make_shared<doneSignal>();

  startWorker([g = job.guard, d = job.done] { watchdog(g, d); });
  startWorker([job] { otaWorker(job); });
}

void otaWorker(const otaJob& job) {
  bool touched = false;
  auto body = [&]() -> Status { return otaBody(job, touched); };
  Status err = job.hooks.withRT ? job.hooks.withRT(body) : body();
  uiEvent e{.kind = kind::otaDone, .destructive = touched, .guard = job.guard};
  if (!err) e.err = err.error();
  uiEvents().post(std::move(e));
  job.guard->stop();
  job.done->raise();
}

void watchdog(std::shared_ptr<connectGuard> guard, std::shared_ptr<doneSignal> done) {
  TimePoint next = clock().now() + watchdogTick;
  for (;;) {
    {
      std::unique_lock lk(done->w.mu);
      if (clock().waitUntil(done->w, lk, next, [&] { return done->raised; })) return;
    }
    auto [stage, fired] = guard->expire(clock().now());
    if (fired) {
      uiEvents().post(uiEvent{.kind = kind::otaPreflightTimeout, .text = stage, .guard = guard});
      return;
    }
    next += watchdogTick;
  }
}

}  // namespace tavo
