#include "update.h"

#include <istream>
#include <ostream>

#include "addresses.h"
#include "app/session.h"
#include "app/wall.h"
#include "base/format.h"
#include "base/sha.h"
#include "base/text.h"
#include "headless/driver.h"
#include "json_lines.h"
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
    const std::string why = fileRefusal(a.file, image.error());
    io.err << "tavo-ota: " << why << "\n";
    return fail(withCode(makeError(why), image.error().code));
  }
  const std::string sha = hexLower((*image)->sha256);
  if (!a.expectSha256.empty() && sha != a.expectSha256) {
    const std::string why = a.file + ": its SHA-256 is " + sha + ", not the expected " + a.expectSha256;
    io.err << "tavo-ota: " << why << "\n";
    return fail(errc::invalidInput, why);
  }
  return image;
}

cliIO shownIO(cliIO io, bool json) {
  if (!json) return io;
  return cliIO{io.in, io.err, io.err, false, 0, io.signals, false};
}

int refuseRun(const cliArgs& a, cliIO io, runFeed& feed, const std::string& runID, const std::string& text,
              bool printed) {
  if (!printed) usageError(io, text);
  feed.runStart(a, runID, "");
  feed.runEnd({.exitStatus = exitUsage, .error = text});
  return exitUsage;
}

stationSummary runHead(const cliArgs& a, cliPlatform& p, const firmwareImage& image, TimePoint started) {
  stationSummary head;
  head.file = describeImage(image);
  head.start = isoLocalTime(started);
  head.host = p.hostName();
  head.tag = a.tag;
  return head;
}

int updateCommand(const cliArgs& a, cliIO io, cliPlatform& p, runFeed& feed, const std::string& runID) {
  // Everything that can refuse the run does so before the search: nothing has been sent yet.
  Result<sharedImage> image = checkImage(a, io);
  if (!image) return refuseRun(a, io, feed, runID, image.error().text, true);
  Result<std::unique_ptr<runRecords>> records = runRecords::open(a, runID);
  if (!records) return refuseRun(a, io, feed, runID, records.error().text, false);
  if (Status s = p.begin(a, (*image)->bytes.size()); !s) return refuseRun(a, io, feed, runID, s.error().text, false);

  consoleView v(shownIO(io, a.json), a.quiet);
  v.tell(&feed);
  interruptHub hub(io.signals, v, false);
  // The log's stamps follow the clock the run is on (the simulated one passes in a moment).
  const wallClockPin pinned;
  feed.runStart(a, runID, p.hostName());
  feed.image(describeImage(**image));
  stationSummary head = runHead(a, p, **image, clock().now());
  head.origin = clock().now();
  (*records)->begin(head);
  runEnding ending;
  ending.folder = (*records)->folder();
  const auto ended = [&](int status) {
    ending.exitStatus = status;
    ending.interrupted = hub.stopping();
    if (std::string why = feed.logFailure(); !why.empty()) v.warn(why);
    feed.runEnd(ending);
    return status;
  };

  unitPlan plan;
  if (!a.addresses.empty()) plan.target = addressedTarget(a.addresses.front());
  plan.choose = [&](const std::vector<device>& rows, std::optional<int> preselected, const std::optional<Error>& err) {
    return pickRow(a, rows, preselected, err);
  };
  plan.startConfirmed = a.yes;
  plan.stepOne = p.stepOne();
  plan.version = p.version();
  plan.platform = p.platform();
  plan.feed = &feed;
  plan.dryRun = a.dryRun;

  unitRun u;
  {
    headlessUi ui;
    appDriver d(ui, plan.platform, unitAnswers(a, plan, v, u));
    runUnit(d, u, a, plan, v, p, hub, *image);
  }
  v.end();
  if (a.dryRun) {
    // The road came to the start question, or why it did not; nothing was connected or recorded.
    p.endOfRun();
    const bool would = u.reachedStart && u.road.target;
    ending.wouldUpdate = would ? 1 : 0;
    if (would) {
      feed.unitPlan(*u.road.target, "update", "", "");
      const device& t = *u.road.target;
      v.outcome(fmt("dry run: %s %s would be updated; nothing was connected",
                    t.RSSI == rssiUnknown ? std::string("the unit") : t.Name, t.MAC()),
                false);
    } else {
      v.outcome("dry run: " + outcomeLine(u), true);
    }
    return ended(would ? exitUpdated : exitUntouched);
  }
  applyVerdict(u, a, p, v, **image);
  const std::string leaks = p.endOfRun();
  u.report.leaks = leaks;
  if (!leaks.empty()) v.warn("platform objects left alive: " + leaks);
  warnAbout(u, v);
  v.outcome(outcomeLine(u), u.report.exitStatus != exitUpdated);
  // A report that cannot be written after all keeps the update's own status.
  const std::string written = (*records)->unitEnded(u.report, 0, v);
  feed.unitEnd(u.report, false, written);
  (*records)->finish(u.report.exitStatus, u.signals.interrupted, std::nullopt, leaks, isoLocalTime(clock().now()), v);
  ending.count(u.report);
  return ended(u.report.exitStatus);
}

int scanCommand(const cliArgs& a, cliIO io, cliPlatform& p, runFeed& feed, const std::string& runID) {
  if (Status s = p.begin(a, 0); !s) return refuseRun(a, io, feed, runID, s.error().text, false);
  feed.runStart(a, runID, p.hostName());
  const auto warn = [&](const std::string& text) {
    io.err << "tavo-ota: " << text << "\n";
    feed.shown(shownKind::warning, "", text);
  };
  // Ctrl+C or a termination signal ends the scan within a tenth of a second.
  const auto signalled = [&io] {
    return io.signals && (io.signals->interrupts.load() > 0 || io.signals->terminate.load());
  };
  feed.searching();
  const scanResult found = p.platform().link->scan(
      std::chrono::seconds(a.seconds),
      [&](const std::string& line) {
        io.err << line << "\n";
        feed.shown(shownKind::log, "search", line);
      },
      signalled);
  std::vector<device> rows = mergeAdvertisements(found.devices, {});
  const unitFilter filter{a.namePrefix, a.minRssi};
  int ota = 0;
  for (const device& d : rows) {
    if (filtered(filter, d)) continue;
    if (a.json) feed.scanDevice(d);
    else io.out << d.Label() << " | " << addressTypeName(d.AddressType) << "\n";
    ota += d.OTA;
  }
  io.out.flush();
  if (found.err) warn(found.err->text);
  if (std::string leaks = p.endOfRun(); !leaks.empty()) warn("platform objects left alive: " + leaks);
  const auto ended = [&](int status) {
    if (std::string why = feed.logFailure(); !why.empty()) warn(why);
    feed.runEnd({.exitStatus = status, .interrupted = found.err && found.err->code == errc::cancelled});
    return status;
  };
  if (!io.out) {
    io.err << "tavo-ota: the output could not be written\n";
    return ended(exitUsage);
  }
  if (found.err && found.err->code == errc::cancelled) return ended(exitUntouched);  // not a whole scan
  return ended(ota > 0 ? exitUpdated : exitUntouched);
}

}  // namespace tavo
