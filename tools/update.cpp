#include "update.h"

#include <istream>
#include <ostream>

#include "app/session.h"
#include "app/wall.h"
#include "base/format.h"
#include "base/sha.h"
#include "headless/driver.h"
#include "base/text.h"
#include "records.h"
#include "report.h"
#include "unit.h"
#include "view.h"

namespace tavo {
namespace {

constexpr std::string_view otaPrefix = "[OTA] ";

// --name matches the advertised name, or the row as `scan` prints it ("[OTA] TAVO S").
bool named(const device& d, std::string_view name) {
  if (name.starts_with(otaPrefix)) name.remove_prefix(otaPrefix.size());
  return !d.Remembered && d.Name == name;
}

// What the search could not find, with the search's own cause where it ended with one.
Error nothingFound(const std::string& what, const std::optional<Error>& searchError) {
  if (!searchError) return makeError(errc::notFound, what);
  return errorf("%s: %w", what, *searchError);
}

// The row the command line updates after the search: the one named; else the search's own
// preselection of the scanner from step 1; else the only device that offers the OTA service.
Result<int> pickRow(const cliArgs& a, const std::vector<device>& rows, std::optional<int> preselected,
                    const std::optional<Error>& searchError) {
  std::vector<int> ota, matches;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].Remembered) continue;
    if (!a.name.empty() && named(rows[i], a.name)) matches.push_back(int(i));
    if (rows[i].OTA) ota.push_back(int(i));
  }
  if (!a.name.empty()) {
    if (matches.empty()) return fail(nothingFound("no device named " + a.name + " was found", searchError));
    if (matches.size() > 1)
      return fail(errc::invalidInput, "several devices are named " + a.name + ": choose one with --address");
    if (!rows[size_t(matches.front())].OTA)
      return fail(errc::invalidInput, a.name + " offers no OTA service (is it in OTA mode? scan SX00 again)");
    return matches.front();
  }
  if (preselected) return *preselected;
  if (ota.size() == 1) return ota.front();
  if (ota.empty()) return fail(nothingFound("no device with the OTA service was found", searchError));
  return fail(errc::invalidInput, "several devices offer the OTA service: choose one with --address or --name");
}

}  // namespace

// A row as a search would have listed it, for a target given by its address: the worker's own
// lookup finds it. Nothing was measured of it.
device addressedTarget(uint64_t address) {
  return device{.Address = address, .Name = "имя неизвестно", .RSSI = rssiUnknown, .AddressType = addressUnspecified};
}

Result<sharedImage> checkImage(const cliArgs& a, cliIO io) {
  Result<sharedImage> image = loadImage(a.file);
  if (!image) {
    io.err << "tavo-ota: " << fileRefusal(a.file, image.error()) << "\n";
    return image;
  }
  const std::string sha = hexLower((*image)->sha256);
  if (!a.expectSha256.empty() && sha != a.expectSha256) {
    io.err << "tavo-ota: " << a.file << ": its SHA-256 is " << sha << ", not the expected " << a.expectSha256 << "\n";
    return fail(errc::invalidInput, "unexpected image");
  }
  return image;
}

stationSummary runHead(const cliArgs& a, cliPlatform& p, const firmwareImage& image, TimePoint started) {
  stationSummary head;
  head.file = describeImage(image);
  head.start = isoLocalTime(started);
  head.host = p.hostName();
  head.tag = a.tag;
  return head;
}

int updateCommand(const cliArgs& a, cliIO io, cliPlatform& p) {
  // Everything that can refuse the run does so before the search: nothing has been sent yet.
  Result<sharedImage> image = checkImage(a, io);
  if (!image) return exitUsage;
  Result<std::unique_ptr<runRecords>> records = runRecords::open(a, newRunID());
  if (!records) return usageError(io, records.error().text);
  if (Status s = p.begin(a, (*image)->bytes.size()); !s) return usageError(io, s.error().text);

  consoleView v(io, a.quiet);
  interruptHub hub(io.signals, v, false);
  // The log's stamps follow the clock the run is on (the simulated one passes in a moment).
  const wallClockPin pinned;
  (*records)->begin(runHead(a, p, **image, clock().now()));

  unitPlan plan;
  if (!a.addresses.empty()) plan.target = addressedTarget(a.addresses.front());
  plan.choose = [&](const std::vector<device>& rows, std::optional<int> preselected, const std::optional<Error>& err) {
    return pickRow(a, rows, preselected, err);
  };
  plan.startConfirmed = a.yes;
  plan.stepOne = p.stepOne();
  plan.version = p.version();
  plan.platform = p.platform();

  unitRun u;
  {
    headlessUi ui;
    appDriver d(ui, plan.platform, unitAnswers(a, plan, v));
    runUnit(d, u, a, plan, v, p, hub, *image);
  }
  v.end();
  applyVerdict(u, a, p, v, **image);
  const std::string leaks = p.endOfRun();
  u.report.leaks = leaks;
  if (!leaks.empty()) v.warn("platform objects left alive: " + leaks);
  warnAbout(u, v);
  v.outcome(outcomeLine(u), u.report.exitStatus != exitUpdated);
  // A report that cannot be written after all keeps the update's own status.
  (*records)->unitEnded(u.report, 0, v);
  (*records)->finish(u.report.exitStatus, u.signals.interrupted, std::nullopt, leaks, isoLocalTime(clock().now()), v);
  return u.report.exitStatus;
}

int scanCommand(const cliArgs& a, cliIO io, cliPlatform& p) {
  if (Status s = p.begin(a, 0); !s) return usageError(io, s.error().text);
  // Ctrl+C or a termination signal ends the scan within a tenth of a second.
  const auto signalled = [&io] {
    return io.signals && (io.signals->interrupts.load() > 0 || io.signals->terminate.load());
  };
  const scanResult found = p.platform().link->scan(
      std::chrono::seconds(a.seconds), [&](const std::string& line) { io.err << line << "\n"; }, signalled);
  std::vector<device> rows = mergeAdvertisements(found.devices, {});
  int ota = 0;
  for (const device& d : rows) {
    io.out << d.Label() << " | " << addressTypeName(d.AddressType) << "\n";
    ota += d.OTA;
  }
  io.out.flush();
  if (found.err) io.err << "tavo-ota: " << found.err->text << "\n";
  if (std::string leaks = p.endOfRun(); !leaks.empty())
    io.err << "tavo-ota: platform objects left alive: " << leaks << "\n";
  if (!io.out) {
    io.err << "tavo-ota: the output could not be written\n";
    return exitUsage;
  }
  if (found.err && found.err->code == errc::cancelled) return exitUntouched;  // not a whole scan
  return ota > 0 ? exitUpdated : exitUntouched;
}

}  // namespace tavo
