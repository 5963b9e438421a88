#include "sim/world/faults.h"

#include <algorithm>

#include "base/format.h"
#include "ota/frames.h"
#include "ota/update.h"

namespace tavo::sim {
namespace {

namespace GS = abi::GattCommunicationStatus;
constexpr uint8_t nvds = opNvdsType, base = opGetStrBase, erase = opPageErase, data = opWriteData, reboot = opReboot;
constexpr HRESULT illegalMethodCall = HRESULT(0x8000000E);
constexpr HRESULT elementNotFound = HRESULT(0x80070490);
constexpr HRESULT objectClosed = HRESULT(0x80000013);
constexpr HRESULT genericFailure = HRESULT(0x80004005);

void frame(worldSpec& w, frameFault f) { scanner(w).frameFaults.push_back(f); }
void answer(worldSpec& w, moduleFault f) { scanner(w).module.faults.push_back(f); }
void mtu(worldSpec& w, std::vector<mtuRead> reads) { scanner(w).mtuReads = std::move(reads); }
void lookup(worldSpec& w, std::vector<callBlock> blocks) { scanner(w).lookupBlocks = std::move(blocks); }

// What a fault needs of the update to take effect (N counts from 0).
template <uint64_t N>
std::string dataFrame(uint64_t size, int m) {
  const uint64_t n = framesOf(size, m).writes;
  return n > N ? "" : fmt("it acts on data frame %d; this update sends %d", N + 1, n);
}
template <uint64_t N>
std::string erasedPage(uint64_t size, int m) {
  const uint64_t n = framesOf(size, m).pages;
  return n > N ? "" : fmt("it acts on the erase of page %d; this update erases %d", N + 1, n);
}
template <uint64_t N>
std::string txWrite(uint64_t size, int m) {
  const uint64_t n = framesOf(size, m).total();
  return n > N ? "" : fmt("it acts on TX write %d; this update makes %d", N + 1, n);
}
template <uint64_t N>
std::string answers(uint64_t size, int m) {
  const uint64_t n = framesOf(size, m).answers();
  return n > N ? "" : fmt("it stops the notifications after %d; this update needs only %d", N, n);
}
template <uint64_t N>
std::string mtuReadNo(uint64_t size, int m) {
  const uint64_t n = framesOf(size, m).mtuReads();
  return n > N ? "" : fmt("it acts on MTU read %d; this update reads it %d times", N + 1, n);
}

// The GATT write faults of one frame, on the fifth data frame or the first one.
frameFault atData(int nth) { return frameFault{.command = data, .nth = nth}; }

const faultEdit catalogue[] = {
    // The search.
    {"no-advert", "the scanner does not advertise: both search passes miss it",
     [](worldSpec& w) { w.ble.watcher.adverts.erase(w.ble.watcher.adverts.begin()); }},
    {"adapter-off", "the adapter is switched off 1 s into every scan (the scan aborts)",
     [](worldSpec& w) { w.ble.watcher.abortAt = 1s; }},

    // Connecting: the device lookup, the session, the services, the characteristics, Notify.
    {"device-absent", "the device lookup completes without a device", [](worldSpec& w) { scanner(w).present = false; }},
    {"lookup-never-completes", "the device lookup never completes: every attempt times out after 20 s",
     [](worldSpec& w) { scanner(w).lookup.delay = neverCompletes; }},
    {"hang", "the first device lookup hangs 60 s inside Windows; the watchdog raises its alarm at 35 s",
     [](worldSpec& w) {
       lookup(w, {{.hang = 60s}});
       w.speed = 5;  // in front of a person: the alarm comes after 7 s
     }},
    {"lookup-hangs-then-fails", "the first device lookup hangs 40 s inside Windows, then fails",
     [](worldSpec& w) { lookup(w, {{.hang = 40s, .fails = genericFailure}}); }},
    {"lookup-hangs-then-opens", "the first device lookup hangs 40 s inside Windows, then answers",
     [](worldSpec& w) { lookup(w, {{.hang = 40s}}); }},
    {"lookup-never-returns", "the first device lookup never returns from Windows",
     [](worldSpec& w) { lookup(w, {{.hang = neverCompletes}}); }},
    {"services-unreachable", "the services query reports Unreachable every time",
     [](worldSpec& w) { scanner(w).servicesStatus = {GS::Unreachable}; }},
    {"services-unreachable-once", "the services query reports Unreachable on the first attempt only",
     [](worldSpec& w) { scanner(w).servicesStatus = {GS::Unreachable, GS::Success}; }},
    {"no-ota-service", "the scanner has no OTA service", [](worldSpec& w) { scanner(w).serviceList.pop_back(); }},
    {"duplicate-ota-service", "the scanner lists the OTA service twice",
     [](worldSpec& w) { scanner(w).serviceList.push_back(scanner(w).serviceList.back()); }},
    {"characteristics-protocol-error", "the characteristics query reports ProtocolError every time",
     [](worldSpec& w) { scanner(w).characteristicsStatus = {GS::ProtocolError}; }},
    {"characteristics-fail-once", "the characteristics query reports ProtocolError on the first attempt only",
     [](worldSpec& w) { scanner(w).characteristicsStatus = {GS::ProtocolError, GS::Success}; }},
    {"tx-without-write-without-response", "TX allows only writes with response",
     [](worldSpec& w) { scanner(w).serviceList.back().characteristics[0].properties = 0x8; }},
    {"handler-refused", "ValueChanged refuses the program's handler (asks it for an interface it lacks)",
     [](worldSpec& w) { scanner(w).refuseValueChangedHandler = true; }},
    {"notify-refused", "enabling notifications is refused with AccessDenied",
     [](worldSpec& w) { scanner(w).cccdStatus = {GS::AccessDenied}; }},
    {"notify-never-enabled", "enabling notifications never completes",
     [](worldSpec& w) { scanner(w).cccd.delay = neverCompletes; }},

    // The link's MTU (read once when the link opens, once before the erase, once per data frame).
    {"mtu-read-fails", "the procedure's first MTU read fails",
     [](worldSpec& w) { mtu(w, {{}, {.fails = elementNotFound}}); }},
    {"mtu-too-small", "the session reports an ATT MTU of 12 to the procedure",
     [](worldSpec& w) { mtu(w, {{}, {.mtu = 12}}); }},
    {"mtu-read-hangs", "the procedure's first MTU read blocks 40 s inside Windows; the watchdog fires",
     [](worldSpec& w) { mtu(w, {{}, {.hang = 40s}, {}}); }},
    {"mtu-read-never-returns", "the procedure's first MTU read never returns from Windows",
     [](worldSpec& w) { mtu(w, {{}, {.hang = neverCompletes}}); }},
    {"mtu-falls-mid-write", "the ATT MTU reads 23 from the 4th data frame on",
     [](worldSpec& w) { mtu(w, {{}, {}, {}, {}, {}, {.mtu = 23}}); }, mtuReadNo<5>},
    {"mtu-drop", "the ATT MTU falls to 23 after the 6th write",
     [](worldSpec& w) { scanner(w).pduChanges = {{6, 23}}; }, txWrite<6>},
    {"mtu-read-fails-mid-write", "the MTU read before the 3rd data frame fails",
     [](worldSpec& w) { mtu(w, {{}, {}, {}, {}, {.fails = elementNotFound}}); }, mtuReadNo<4>},
    {"mtu-too-small-mid-write", "the ATT MTU reads 12 before the 3rd data frame",
     [](worldSpec& w) { mtu(w, {{}, {}, {}, {}, {.mtu = 12}}); }, mtuReadNo<4>},

    // The module's answers.
    {"nvds-no-answer", "the module never answers NVDS_TYPE",
     [](worldSpec& w) { answer(w, {.command = nvds, .kind = answerFault::noAnswer}); }},
    {"nvds-empty", "the module answers NVDS_TYPE with an empty notification",
     [](worldSpec& w) { answer(w, {.command = nvds, .kind = answerFault::empty}); }},
    {"base-late", "the module answers GET_STR_BASE after 6 s",
     [](worldSpec& w) { answer(w, {.command = base, .kind = answerFault::late, .delay = 6s}); }},
    {"base-short", "the module answers GET_STR_BASE with 7 bytes",
     [](worldSpec& w) { answer(w, {.command = base, .kind = answerFault::shortAnswer, .length = 7}); }},
    {"flash-at-top", "the module's flash base is 0xFFFFF000: the image does not fit below 4 GiB",
     [](worldSpec& w) { scanner(w).module.flashBase = 0xFFFFF000; }},
    {"erase-no-answer", "the module never answers the erase of the 2nd page",
     [](worldSpec& w) { answer(w, {.command = erase, .nth = 1, .kind = answerFault::noAnswer}); }, erasedPage<1>},
    {"data-no-answer", "the module never answers the 5th data frame",
     [](worldSpec& w) { answer(w, {.command = data, .nth = 4, .kind = answerFault::noAnswer}); }, dataFrame<4>},
    {"notify-stops", "notifications stop after the 10th", [](worldSpec& w) { scanner(w).notifyLimit = 10; },
     answers<10>},
    {"stall", "the module stops answering in the middle of the writes (after 15 notifications)",
     [](worldSpec& w) { scanner(w).notifyLimit = 15; }, answers<15>},

    // Notifications.
    {"stale-notifications", "3 copies of the first erase's answer arrive after it",
     [](worldSpec& w) { frame(w, {.command = erase, .nth = 0, .notify = notifyFault::flood, .value = 3}); }},
    {"notification-flood", "129 copies of the first erase's answer arrive after it (more than the queue holds)",
     [](worldSpec& w) { frame(w, {.command = erase, .nth = 0, .notify = notifyFault::flood, .value = 129}); }},
    {"unsolicited-notifications", "3 notifications answering nothing arrive once Notify is enabled",
     [](worldSpec& w) { scanner(w).unsolicited = 3; }},
    {"notify-flood", "129 notifications answering nothing arrive before the first request",
     [](worldSpec& w) { scanner(w).unsolicited = 129; }},
    {"notify-without-buffer", "every notification carries no buffer",
     [](worldSpec& w) { scanner(w).nullNotifyValue = true; }},
    {"notify-value-fails", "reading the value of the 5th data frame's answer fails (the link closed under it)",
     [](worldSpec& w) {
       frameFault f = atData(4);
       f.notify = notifyFault::valueFails;
       f.hresult = objectClosed;
       frame(w, f);
     },
     dataFrame<4>},
    {"notify-null-buffer", "the 5th data frame's answer carries no buffer",
     [](worldSpec& w) {
       frameFault f = atData(4);
       f.notify = notifyFault::nullValue;
       frame(w, f);
     },
     dataFrame<4>},
    {"notify-length-lies", "the 5th data frame's answer claims 65537 bytes",
     [](worldSpec& w) {
       frameFault f = atData(4);
       f.notify = notifyFault::lengthLies;
       f.value = 65537;
       frame(w, f);
     },
     dataFrame<4>},
    {"notify-no-byte-access", "the 5th data frame's answer refuses byte access",
     [](worldSpec& w) {
       frameFault f = atData(4);
       f.notify = notifyFault::noByteAccess;
       frame(w, f);
     },
     dataFrame<4>},

    // Writes of TX.
    {"writes-never-complete", "no write of TX ever completes",
     [](worldSpec& w) { scanner(w).write.delay = neverCompletes; }},
    {"nvds-write-fails", "the write of NVDS_TYPE fails at once",
     [](worldSpec& w) { frame(w, {.command = nvds, .write = writeFault::callFails, .hresult = illegalMethodCall}); }},
    {"erase-write-fails", "the write of the first PAGE_ERASE fails at once",
     [](worldSpec& w) { frame(w, {.command = erase, .write = writeFault::callFails, .hresult = illegalMethodCall}); }},
    {"data-unreachable", "the 5th data frame's write reports Unreachable (the link dropped)",
     [](worldSpec& w) {
       frameFault f = atData(4);
       f.write = writeFault::gattStatus;
       f.value = GS::Unreachable;
       frame(w, f);
     },
     dataFrame<4>},
    {"data-protocol-error", "the 5th data frame's write reports ProtocolError",
     [](worldSpec& w) {
       frameFault f = atData(4);
       f.write = writeFault::gattStatus;
       f.value = GS::ProtocolError;
       frame(w, f);
     },
     dataFrame<4>},
    {"data-access-denied", "the 5th data frame's write reports AccessDenied",
     [](worldSpec& w) {
       frameFault f = atData(4);
       f.write = writeFault::gattStatus;
       f.value = GS::AccessDenied;
       frame(w, f);
     },
     dataFrame<4>},
    {"data-unknown-status", "the 5th data frame's write reports GATT status 4",
     [](worldSpec& w) {
       frameFault f = atData(4);
       f.write = writeFault::gattStatus;
       f.value = 4;
       frame(w, f);
     },
     dataFrame<4>},
    {"unreachable-mid-write", "the 7th write of TX reports Unreachable",
     [](worldSpec& w) { scanner(w).writeStatus = {0, 0, 0, 0, 0, 0, GS::Unreachable}; }, txWrite<6>},
    {"data-write-hangs", "the 5th data frame's write never completes",
     [](worldSpec& w) {
       frameFault f = atData(4);
       f.write = writeFault::hangs;
       frame(w, f);
     },
     dataFrame<4>},
    {"write-async-error", "the first data frame's write ends with an error",
     [](worldSpec& w) {
       frameFault f = atData(0);
       f.write = writeFault::asyncError;
       f.hresult = elementNotFound;
       frame(w, f);
     }},
    {"write-odd-status", "the first data frame's write reports AsyncStatus 7",
     [](worldSpec& w) {
       frameFault f = atData(0);
       f.write = writeFault::oddStatus;
       f.value = 7;
       frame(w, f);
     }},
    {"write-no-operation", "the first data frame's write returns no operation",
     [](worldSpec& w) {
       frameFault f = atData(0);
       f.write = writeFault::noOperation;
       frame(w, f);
     }},
    {"write-no-async-info", "the first data frame's write operation refuses IAsyncInfo",
     [](worldSpec& w) {
       frameFault f = atData(0);
       f.write = writeFault::noAsyncInfo;
       frame(w, f);
     }},
    {"write-status-fails", "the status of the first data frame's write cannot be read",
     [](worldSpec& w) {
       frameFault f = atData(0);
       f.write = writeFault::statusFails;
       f.hresult = illegalMethodCall;
       frame(w, f);
     }},
    {"write-results-fail", "the result of the first data frame's write cannot be read",
     [](worldSpec& w) {
       frameFault f = atData(0);
       f.write = writeFault::resultsFail;
       f.hresult = illegalMethodCall;
       frame(w, f);
     }},
    {"reboot-write-hangs", "the write of REBOOT never completes",
     [](worldSpec& w) { frame(w, {.command = reboot, .write = writeFault::hangs}); }},
    {"reboot-unreachable", "the write of REBOOT reports Unreachable",
     [](worldSpec& w) { frame(w, {.command = reboot, .write = writeFault::gattStatus, .value = GS::Unreachable}); }},

    // The link's own timing, and the connection parameters of Windows 11.
    {"connection-events",
     "the link runs on connection events: 60 ms for 10 events, then the scanner's 30 ms; MTU exchanged at event 4; "
     "a page erase takes 10 ms",
     [](worldSpec& w) { connectionEventLink(w, {.intervals = windowsIntervals(30ms)}); }},
    {"mtu-exchange-late", "MaxPduSize reads 23 until the MTU exchange completes, 1 s after the link comes up",
     [](worldSpec& w) { scanner(w).mtuExchange = 1s; }},
    {"mtu-exchange-never", "the MTU exchange never completes: MaxPduSize reads 23 throughout",
     [](worldSpec& w) { scanner(w).mtuExchange = neverCompletes; }},
    {"windows-11",
     "Windows 11: the device has IBluetoothLEDevice6; ThroughputOptimized takes the link to 15 ms 6 events later",
     [](worldSpec& w) { windows11(w); }},
    {"windows-10", "Windows 10: the device lacks IBluetoothLEDevice6 (as in the standard world; undoes windows-11)",
     [](worldSpec& w) { w.ble.windows11 = false; }},
    {"parameters-refused", "Windows 11 refuses the ThroughputOptimized request (AccessDenied)",
     [](worldSpec& w) {
       windows11(w);
       scanner(w).preferred.status = abi::BluetoothLEPreferredConnectionParametersRequestStatus::AccessDenied;
     }},
    {"parameters-ignored", "Windows 11 accepts the ThroughputOptimized request, but the scanner keeps its interval",
     [](worldSpec& w) {
       windows11(w);
       scanner(w).preferred.peripheralAccepts = false;
     }},
};

}  // namespace

updateFrames framesOf(uint64_t size, int m) {
  const uint64_t payload = uint64_t(std::clamp(m - 12, 1, otaMaxPayload));
  return {.pages = (size + otaPageSize - 1) / otaPageSize, .writes = (size + payload - 1) / payload};
}

std::span<const faultEdit> faultCatalogue() { return catalogue; }

const faultEdit* findFault(std::string_view name) {
  for (const faultEdit& f : catalogue)
    if (name == f.name) return &f;
  return nullptr;
}

Status applyFaults(worldSpec& w, std::span<const std::string> names) {
  for (const std::string& n : names) {
    const faultEdit* f = findFault(n);
    if (!f) return failf("unknown fault: %s", n);
    f->apply(w);
  }
  return ok();
}

}  // namespace tavo::sim
