#include "app/launch.h"

#include "app/actions.h"
#include "app/browse.h"
#include "app/controls.h"
#include "app/log.h"
#include "app/session.h"
#include "ble/target.h"
#include "ota/image.h"
#include "update/texts.h"

namespace tavo {

namespace {

// The first searched row with the chosen address.
const device* targetRow(scannerSession& s) {
  auto c = chosen(s);
  if (!c) return nullptr;
  for (const auto& d : s.app.bleDevices)
    if (!d.Remembered && d.Address == c->Address) return &d;
  return nullptr;
}

// What the operator sees as the update begins.
void showStart(scannerSession& s, const device& target) {
  s.app.busy = true;
  refresh(s);
  progress(s, progressText({.stage = updateStage::prepare}), 0);
  appendLog(s, "--- OTA start: " + target.Label() + " ---");
}

// The worker's facts and its end as the session's records; the guard identifies this run's.
updateReporter reporterFor(const scannerSession& s, const std::shared_ptr<connectGuard>& guard) {
  updateReporter r;
  r.post = [q = s.events](updateFact f) { q->post(ev::reported{std::move(f)}); };
  r.tryPost = [q = s.events](updateFact f) { q->tryPost(ev::reported{std::move(f)}); };
  r.ended = [q = s.events, guard](updateEnd e) {
    q->post(ev::otaDone{.err = e.status ? std::nullopt : std::optional<Error>(e.status.error()),
                        .flashTouched = e.flashTouched,
                        .guard = guard,
                        .rebootConfirmed = e.rebootConfirmed,
                        .linkLosses = e.linkLosses,
                        .resumes = e.resumes});
  };
  return r;
}

}  // namespace

bool confirmUpdate(scannerSession& s, const device& target, std::string_view fileName, uint64_t size) {
  const uint64_t expected = preparedBLEAddress(s.app.confirmedScanner);
  if (expected != 0 && expected != target.Address &&
      !ask(s, {.kind = questionKind::otherMAC, .target = target, .expected = expected}))
    return false;
  return ask(s, {.kind = questionKind::startUpdate,
                 .target = target,
                 .file = std::string(fileName),
                 .size = size,
                 .version = s.prep.preparation.version});
}

void startOTA(scannerSession& s) {
  appState& a = s.app;
  if (!currentActions(s).start) return;
  const device* row = targetRow(s);
  if (!row) return;
  const device target = *row;
  // Windows still holds the last link to this device: a new one would meet its hung release.
  if (std::optional<std::string> step = s.teardowns->pending(target.Address)) {
    box(s,
        "Windows ещё не освободил предыдущее соединение с этим устройством.\nЗависший вызов: " + *step +
            "\n\nПодождите и повторите или перезапустите программу.",
        mb::iconWarning);
    return;
  }
  if (!confirmUpdate(s, target, baseName(a.firmwarePath), uint64_t(a.firmwareSize))) return;

  // The file as it is now, read whole and checked against the size it had when it was chosen: the
  // bytes every step of the update sends and logs. A file that changed or went is refused before
  // anything connects.
  Result<sharedImage> image = readImage(a.firmwarePath, uint64_t(a.firmwareSize));
  if (!image) {
    // The update ends as every update ends: with its completion record, the flash untouched.
    showStart(s, target);
    s.events->post(ev::otaDone{.err = image.error()});
    return;
  }
  updateRequest r{.target = target,
                  .image = std::move(*image),
                  .options = {.verbose = s.ui().checked(ctl::verbose), .resume = a.resumeLostLink}};
  (void)startUpdate(s, std::move(r));
}

Status startUpdate(scannerSession& s, updateRequest r) {
  appState& a = s.app;
  if (a.busy) return fail(errc::invalidInput, "another operation runs");
  if (!page2Open(s) || !ready(s)) return fail(errc::invalidInput, "the preparation is not complete");
  if (!r.image || r.image->bytes.empty()) return fail(errc::invalidInput, "no image");
  if (std::optional<std::string> step = s.teardowns->pending(r.target.Address))
    return fail(errc::platform, "Windows ещё не освободил предыдущее соединение: " + *step);

  showStart(s, r.target);
  otaJob job;
  job.guard = std::make_shared<connectGuard>();
  job.guard->last = clock().now();
  job.stop = std::make_shared<interruption>();
  job.done = std::make_shared<doneSignal>();
  job.request = std::move(r);
  job.link = s.platform.link;
  job.system = s.platform.system;
  job.report = reporterFor(s, job.guard);
  job.workers = s.workers;
  job.teardowns = s.teardowns;
  a.currentGuard = job.guard;
  a.currentStop = job.stop;
  a.watchdogFired = false;

  s.workers->start([g = job.guard, d = job.done, q = s.events] {
    watchdog(g, d, [q, g](std::string stage) { q->post(ev::otaPreflightTimeout{std::move(stage), g}); });
  });
  s.workers->start([job] { otaWorker(job); });
  return ok();
}

interruptResult interruptUpdate(scannerSession& s, const std::string& reason, bool evenWhileFlashing) {
  appState& a = s.app;
  if (!a.busy || !a.currentGuard || !a.currentStop) return interruptResult::idle;
  // The reason first: the worker, refused the erase by the guard, tells why from it.
  a.currentStop->request(reason, evenWhileFlashing);
  if (a.currentGuard->interrupt()) return interruptResult::beforeErase;
  return evenWhileFlashing ? interruptResult::duringFlash : interruptResult::tooLate;
}

bool flashing(const scannerSession& s) {
  return s.app.busy && s.app.currentGuard && s.app.currentGuard->erasePermitted();
}

}  // namespace tavo
