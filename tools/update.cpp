#include "update.h"

#include <istream>
#include <ostream>

#include "app/session.h"
#include "app/wall.h"
#include "base/format.h"
#include "base/sha.h"
#include "ble/scan.h"
#include "headless/driver.h"
#include "ota/firmware.h"
#include "report.h"
#include "unit.h"
#include "view.h"
#include "winrt/runtime.h"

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
Result<int> pickRow(const cliArgs& a, otaSession& s, const std::vector<device>& rows,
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
  if (s.app.bleListPicked) return s.ui().comboSelection(ctl::bleList);
  if (ota.size() == 1) return ota.front();
  if (ota.empty()) return fail(nothingFound("no device with the OTA service was found", searchError));
  return fail(errc::invalidInput, "several devices offer the OTA service: choose one with --address or --name");
}

}  // namespace

Result<std::vector<uint8_t>> loadImage(const std::string& path) {
  Result<uint64_t> size = acceptFirmwareFile(path);
  if (!size) return std::unexpected(size.error());
  return readFirmware(path, *size);
}

// A row as a search would have listed it, for a target given by its address: the worker's own
// lookup finds it. Nothing was measured of it.
device addressedTarget(uint64_t address) {
  return device{.Address = address, .Name = "имя неизвестно", .RSSI = rssiUnknown, .AddressType = addressUnspecified};
}

Result<imageFacts> checkImage(const cliArgs& a, cliIO io) {
  Result<std::vector<uint8_t>> image = loadImage(a.file);
  if (!image) {
    io.err << "tavo-ota: " << fileRefusal(a.file, image.error()) << "\n";
    return std::unexpected(image.error());
  }
  imageFacts f = describeImage(a.file, *image);
  if (!a.expectSha256.empty() && f.sha256 != a.expectSha256) {
    io.err << "tavo-ota: " << a.file << ": its SHA-256 is " << f.sha256 << ", not the expected " << a.expectSha256
           << "\n";
    return fail(errc::invalidInput, "unexpected image");
  }
  return f;
}

int updateCommand(const cliArgs& a, cliIO io, cliPlatform& p) {
  // Everything that can refuse the run does so before the search: nothing has been sent yet.
  Result<imageFacts> image = checkImage(a, io);
  if (!image) return exitUsage;
  if (!a.report.empty()) {
    if (Status st = checkReportPath(a.report, a.file); !st) return usageError(io, st.error().text);
  }
  if (Status s = p.begin(a, image->size); !s) return usageError(io, s.error().text);

  consoleView v(io, a.quiet);
  interruptHub hub(io.signals, v);
  // The log's stamps follow the clock the run is on (the simulated one passes in a moment).
  const wallClockPin pinned;

  unitPlan plan;
  if (!a.addresses.empty()) plan.target = addressedTarget(a.addresses.front());
  plan.choose = [&](otaSession& s, const std::vector<device>& rows, const std::optional<Error>& err) {
    return pickRow(a, s, rows, err);
  };
  plan.startConfirmed = a.yes;
  plan.stepOne = p.stepOne();
  plan.version = p.version();
  plan.ops = p.ops();

  unitRun u;
  {
    headlessUi ui;
    appDriver d(ui, plan.ops);
    runUnit(d, u, a, plan, v, p, hub, *image);
  }
  v.end();
  applyVerdict(u, a, p, v);
  u.report.leaks = p.endOfRun();
  if (!u.report.leaks.empty()) v.warn("platform objects left alive: " + u.report.leaks);
  warnAbout(u, v);
  v.outcome(outcomeLine(u), u.report.exitStatus != exitUpdated);
  if (!a.report.empty()) {
    // A report that cannot be written after all keeps the update's own status.
    if (Status w = writeReport(a.report, reportJSON(u.report)); !w) v.warn(w.error().text);
  }
  return u.report.exitStatus;
}

int scanCommand(const cliArgs& a, cliIO io, cliPlatform& p) {
  if (Status s = p.begin(a, 0); !s) return usageError(io, s.error().text);
  scanResult found =
      p.ops()->scan(std::chrono::seconds(a.seconds), [&](const std::string& line) { io.err << line << "\n"; });
  std::vector<device> rows = mergeAdvertisements(found.devices, {});
  int ota = 0;
  for (const device& d : rows) {
    io.out << d.Label() << " | "
           << (d.AddressType == addressPublic   ? "public"
               : d.AddressType == addressRandom ? "random"
                                                : "unspecified")
           << "\n";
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
  return ota > 0 ? exitUpdated : exitUntouched;
}

}  // namespace tavo
