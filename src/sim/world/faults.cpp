#include "sim/world/faults.h"

#include <algorithm>
#include <vector>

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

void frame(worldSetup& w, frameFault f) { scanner(w).frameFaults.push_back(f); }
void answer(worldSetup& w, moduleFault f) { scanner(w).module.faults.push_back(f); }
void mtu(worldSetup& w, std::vector<mtuRead> reads) { scanner(w).mtuReads = std::move(reads); }
void lookup(worldSetup& w, std::vector<callBlock> blocks) { scanner(w).lookupBlocks = std::move(blocks); }

// Edits the scanner as Windows knows it.
template <class F>
void inWindows(worldSetup& w, F edit) {
  for (simDevice& d : w.pc.devices)
    if (d.id == scannerID) edit(d);
}
// An endpoint ID that belongs to none of the PC's devices.
constexpr const char* strangerID = "BluetoothLE#BluetoothLE00:1a:7d:da:71:13-11:22:33:44:55:66";
constexpr HRESULT classNotRegistered = HRESULT(0x80040154);
namespace PS = abi::DevicePairingResultStatus;
namespace US = abi::DeviceUnpairingResultStatus;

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
// A loss of the link with the module's answers First + 1 to Last + 1 of an update that runs
// straight through: they must answer its data frames (the erase's, for lostInErase).
template <uint64_t First, uint64_t Last = First>
std::string lostInData(uint64_t size, int m) {
  const updateFrames f = framesOf(size, m);
  if (First + 1 <= 2 + f.pages)
    return fmt("it loses the link with answer %d, which answers an erase on this update (%d pages)", First + 1,
               f.pages);
  if (Last + 1 > f.answers())
    return fmt("it loses the link with answer %d; this update gets %d", Last + 1, f.answers());
  return "";
}
template <uint64_t N>
std::string lostInErase(uint64_t size, int m) {
  const uint64_t n = framesOf(size, m).pages;
  return N + 1 <= 2 + n ? "" : fmt("it loses the link with the erase of page %d; this update erases %d", N - 1, n);
}
void loseLink(worldSetup& w, std::vector<linkLoss> losses) { scanner(w).losses = std::move(losses); }

template <uint64_t N>
std::string mtuReadNo(uint64_t size, int m) {
  const uint64_t n = framesOf(size, m).mtuReads();
  return n > N ? "" : fmt("it acts on MTU read %d; this update reads it %d times", N + 1, n);
}

// What a search meets.
const faultEdit searchFaults[] = {
    // The search.
    {"no-advert", "the scanner does not advertise: both search passes miss it",
     [](worldSetup& w) { w.ble.watcher.adverts.erase(w.ble.watcher.adverts.begin()); }},
    {"advertises-late", "the scanner comes into range 12 s after the start (a unit brought to the bench later)",
     [](worldSetup& w) {
       for (advert& a : w.ble.watcher.adverts)
         if (a.address == scannerAddress) a.inRangeFrom = 12s;
     }},
    {"leaves-after-first-pass",
     "the scanner leaves the range 3 s after the start (a unit taken off the bench during the search's first "
     "pass): that pass saw it, and nothing finds it after",
     [](worldSetup& w) {
       for (advert& a : w.ble.watcher.adverts)
         if (a.address == scannerAddress) a.outOfRangeFrom = 3s;
       scanner(w).present = false;  // the lookups come after the search
     }},
    {"adapter-off", "the adapter is switched off 1 s into every scan (the scan aborts)",
     [](worldSetup& w) { w.ble.watcher.abortAt = 1s; }},
    {"watcher-class-missing", "the advertisement watcher class is not registered (REGDB_E_CLASSNOTREG)",
     [](worldSetup& w) { w.ble.watcher.activateResult = classNotRegistered; }},
    {"scanning-mode-refused", "the watcher refuses active scanning",
     [](worldSetup& w) { w.ble.watcher.scanningModeResult = genericFailure; }},
    {"received-handler-refused",
     "the watcher's Received refuses the program's handler (asks it for an interface it lacks)",
     [](worldSetup& w) { w.ble.watcher.refuseHandler = true; }},
    {"watcher-start-refused", "the watcher refuses to start",
     [](worldSetup& w) { w.ble.watcher.startResult = genericFailure; }},
    {"radio-off", "Bluetooth is switched off: the watcher's Start fails with ERROR_DEVICE_NOT_AVAILABLE",
     [](worldSetup& w) { w.ble.watcher.startResult = HRESULT(0x800710DF); }},
    {"watcher-status-fails", "the watcher's status cannot be read from 2 s into every scan",
     [](worldSetup& w) { w.ble.watcher.statusFailsAt = 2s; }},
    {"watcher-stop-refused", "the watcher refuses to stop",
     [](worldSetup& w) { w.ble.watcher.stopResult = genericFailure; }},
    {"watcher-stop-hangs", "a stopped watcher never reaches Stopped",
     [](worldSetup& w) { w.ble.watcher.stopHangs = true; }},
    {"watcher-stopped-radio",
     "the radio goes off 1 s into every scan: the watcher aborts, its Stopped event naming RadioNotAvailable",
     [](worldSetup& w) {
       w.ble.watcher.abortAt = 1s;
       w.ble.watcher.abortError = abi::BluetoothError::RadioNotAvailable;
     }},
    {"watcher-stopped-in-use",
     "another program takes the adapter 1 s into every scan: the watcher's Stopped event names ResourceInUse",
     [](worldSetup& w) {
       w.ble.watcher.abortAt = 1s;
       w.ble.watcher.abortError = abi::BluetoothError::ResourceInUse;
     }},
};

// What the pairing steps meet in Windows (step 1 and SX0F).
const faultEdit pairingFaults[] = {
    {"resolvable-private-address",
     "the scanner advertises under a new random address (D2:A1:B2:C3:D4:E5) once its pairing is removed",
     [](worldSetup& w) { w.addressAfterUnpair = 0xD2A1B2C3D4E5; }},
    {"pair-pin-request", "Windows asks to pair the scanner by a displayed PIN, which the program does not accept",
     [](worldSetup& w) {
       inWindows(w, [](simDevice& d) {
         for (pairingRequest& r : d.requests) r.kind = 2;  // DisplayPin
       });
     }},
    {"pair-request-for-another-id", "Windows asks to confirm a pairing that names another device's ID",
     [](worldSetup& w) {
       inWindows(w, [](simDevice& d) {
         for (pairingRequest& r : d.requests) r.id = strangerID;
       });
     }},
    {"pair-fails-but-pairs", "the pairing ends with Failed, yet Windows holds the pairing afterwards",
     [](worldSetup& w) {
       inWindows(w, [](simDevice& d) {
         d.pairStatus = PS::Failed;
         d.pairsAnyway = true;
       });
     }},
    {"pair-access-denied", "the pairing ends with AccessDenied",
     [](worldSetup& w) { inWindows(w, [](simDevice& d) { d.pairStatus = PS::AccessDenied; }); }},
    {"endpoint-without-properties", "the scanner's endpoint opens only without additional properties",
     [](worldSetup& w) { inWindows(w, [](simDevice& d) { d.openAEPError = elementNotFound; }); }},
    {"endpoint-other-id", "the scanner's endpoint, opened by its ID, answers with another ID",
     [](worldSetup& w) { inWindows(w, [](simDevice& d) { d.openIDs = {strangerID}; }); }},
    {"endpoint-never-opens", "opening the scanner's endpoint never completes",
     [](worldSetup& w) { inWindows(w, [](simDevice& d) { d.openDelay = never; }); }},
    {"pairing-handler-refused", "PairingRequested refuses the program's handler (asks it for IMarshal)",
     [](worldSetup& w) { inWindows(w, [](simDevice& d) { d.refusesHandler = true; }); }},
    {"not-ready-to-pair", "Windows reports that the scanner cannot be paired now (CanPair false)",
     [](worldSetup& w) { inWindows(w, [](simDevice& d) { d.canPair = false; }); }},
    {"unpair-fails", "removing the scanner's pairing ends with Failed",
     [](worldSetup& w) { inWindows(w, [](simDevice& d) { d.unpairStatus = US::Failed; }); }},
    {"unpair-already-unpaired",
     "the scanner's pairing is gone by the time it is removed: UnpairAsync ends with AlreadyUnpaired",
     [](worldSetup& w) { inWindows(w, [](simDevice& d) { d.unpairStatus = US::AlreadyUnpaired; }); }},
    {"unpair-endpoint-other-id",
     "the scanner's endpoint answers with another ID from its second opening on (the unpairing's)",
     [](worldSetup& w) { inWindows(w, [](simDevice& d) {
                           d.openIDs = {"", strangerID};
                         }); }},
    {"unpair-never-ends", "removing the scanner's pairing never completes",
     [](worldSetup& w) { inWindows(w, [](simDevice& d) { d.unpairDelay = never; }); }},
};

// What an update meets, from the connection to the teardown.
const faultEdit updateFaults[] = {
    // Connecting: the device lookup, the session, the services, the characteristics, Notify.
    {"device-absent", "the device lookup completes without a device",
     [](worldSetup& w) { scanner(w).present = false; }},
    {"cold-pc",
     "the PC has just started: Windows has seen no advertisement since, and a lookup by address finds no device "
     "until a scan has seen it",
     [](worldSetup& w) { w.ble.freshBoot = true; }},
    {"lookup-never-completes", "the device lookup never completes: every attempt times out after 20 s",
     [](worldSetup& w) { scanner(w).lookup.delay = neverCompletes; }},
    {"hang", "the first device lookup hangs 60 s inside Windows; the watchdog raises its alarm at 35 s",
     [](worldSetup& w) {
       lookup(w, {{.hang = 60s}});
       w.speed = 5;  // in front of a person: the alarm comes after 7 s
     }},
    {"lookup-hangs-then-fails", "the first device lookup hangs 40 s inside Windows, then fails",
     [](worldSetup& w) { lookup(w, {{.hang = 40s, .fails = genericFailure}}); }},
    {"lookup-hangs-then-opens", "the first device lookup hangs 40 s inside Windows, then answers",
     [](worldSetup& w) { lookup(w, {{.hang = 40s}}); }},
    {"lookup-never-returns", "the first device lookup never returns from Windows",
     [](worldSetup& w) { lookup(w, {{.hang = neverCompletes}}); }},
    {"services-unreachable", "the services query reports Unreachable every time",
     [](worldSetup& w) { scanner(w).servicesStatus = {GS::Unreachable}; }},
    {"services-unreachable-once", "the services query reports Unreachable on the first attempt only",
     [](worldSetup& w) {
       scanner(w).servicesStatus = {GS::Unreachable, GS::Success};
     }},
    {"no-ota-service", "the scanner has no OTA service", [](worldSetup& w) { scanner(w).serviceList.pop_back(); }},
    {"scanner-off",
     "the scanner is switched off: Windows still returns its device, whose services are Unreachable after 5 s",
     [](worldSetup& w) {
       scanner(w).servicesStatus = {GS::Unreachable};
       scanner(w).services.delay = 5s;
       scanner(w).downAtFirstStatusRead = true;
     }},
    {"services-unreachable-twice", "the services query reports Unreachable on the first two attempts",
     [](worldSetup& w) {
       scanner(w).servicesStatus = {GS::Unreachable, GS::Unreachable, GS::Success};
     }},
    {"services-slow", "the services query answers after 22 s (a long advertising interval)",
     [](worldSetup& w) { scanner(w).services.delay = 22s; }},
    {"services-slower-than-the-limit", "the services query answers only after 30 s, beyond its 25 s limit",
     [](worldSetup& w) { scanner(w).services.delay = 30s; }},
    {"services-incomplete-once", "the first services query lists every service but the OTA service",
     [](worldSetup& w) { scanner(w).incompleteServiceLists = 1; }},
    {"duplicate-ota-service", "the scanner lists the OTA service twice",
     [](worldSetup& w) { scanner(w).serviceList.push_back(scanner(w).serviceList.back()); }},
    {"characteristics-protocol-error", "the characteristics query reports ProtocolError every time",
     [](worldSetup& w) { scanner(w).characteristicsStatus = {GS::ProtocolError}; }},
    {"characteristics-fail-once", "the characteristics query reports ProtocolError on the first attempt only",
     [](worldSetup& w) {
       scanner(w).characteristicsStatus = {GS::ProtocolError, GS::Success};
     }},
    {"stale-gatt-cache",
     "Windows' GATT cache predates the module's firmware: writes through cached characteristics reach nothing",
     [](worldSetup& w) { scanner(w).staleCache = true; }},
    {"tx-without-write-without-response", "TX allows only writes with response",
     [](worldSetup& w) { scanner(w).serviceList.back().characteristics[0].properties = 0x8; }},
    {"handler-refused", "ValueChanged refuses the program's handler (asks it for an interface it lacks)",
     [](worldSetup& w) { scanner(w).refuseValueChangedHandler = true; }},
    {"notify-refused", "enabling notifications is refused with AccessDenied",
     [](worldSetup& w) { scanner(w).cccdStatus = {GS::AccessDenied}; }},
    {"notify-never-enabled", "enabling notifications never completes",
     [](worldSetup& w) { scanner(w).cccd.delay = neverCompletes; }},
    {"cccd-insufficient-authentication",
     "enabling notifications is refused with ProtocolError, ATT error 0x05 Insufficient Authentication",
     [](worldSetup& w) {
       scanner(w).cccdStatus = {GS::ProtocolError};
       scanner(w).cccdProtocolError = 0x05;
     }},
    {"radio-off-before-connect", "Bluetooth is switched off after the search: the radio reads Off when connecting",
     [](worldSetup& w) { w.ble.radio.state = abi::RadioState::Off; }},
    {"no-default-adapter", "Windows names no default Bluetooth adapter: the radio's state cannot be read",
     [](worldSetup& w) { w.ble.radio.noAdapter = true; }},
    {"no-characteristic3",
     "the characteristics lack IGattCharacteristic3 (Windows before 1703): writes answer without a GattWriteResult",
     [](worldSetup& w) { scanner(w).noCharacteristic3 = true; }},

    // The link's MTU (read once when the link opens, once before the erase, once per data frame).
    {"mtu-read-fails", "the procedure's first MTU read fails",
     [](worldSetup& w) {
       mtu(w, {{}, {.fails = elementNotFound}});
     }},
    {"mtu-too-small", "the session reports an ATT MTU of 12 to the procedure",
     [](worldSetup& w) {
       mtu(w, {{}, {.mtu = 12}});
     }},
    {"mtu-13", "the session reports an ATT MTU of 13 to the procedure: blocks fit, REBOOT would not",
     [](worldSetup& w) {
       mtu(w, {{}, {.mtu = 13}});
     }},
    {"mtu-14", "the link has an ATT MTU of 14, the smallest that carries REBOOT (2 image bytes a block)",
     [](worldSetup& w) { scanner(w).maxPduSize = 14; }},
    {"mtu-read-hangs", "the procedure's first MTU read blocks 40 s inside Windows; the watchdog fires",
     [](worldSetup& w) {
       mtu(w, {{}, {.hang = 40s}, {}});
     }},
    {"mtu-read-never-returns", "the procedure's first MTU read never returns from Windows",
     [](worldSetup& w) {
       mtu(w, {{}, {.hang = neverCompletes}});
     }},
    {"mtu-falls-mid-write", "the ATT MTU reads 23 from the 4th data frame on",
     [](worldSetup& w) {
       mtu(w, {{}, {}, {}, {}, {}, {.mtu = 23}});
     },
     mtuReadNo<5>},
    {"mtu-drop", "the ATT MTU falls to 23 after the 6th write",
     [](worldSetup& w) {
       scanner(w).pduChanges = {{6, 23}};
     },
     txWrite<6>},
    {"mtu-read-fails-mid-write", "the MTU read before the 3rd data frame fails",
     [](worldSetup& w) {
       mtu(w, {{}, {}, {}, {}, {.fails = elementNotFound}});
     },
     mtuReadNo<4>},
    {"mtu-too-small-mid-write", "the ATT MTU reads 12 before the 3rd data frame",
     [](worldSetup& w) {
       mtu(w, {{}, {}, {}, {}, {.mtu = 12}});
     },
     mtuReadNo<4>},
    {"mtu-13-mid-write", "the ATT MTU reads 13 before the 3rd data frame",
     [](worldSetup& w) {
       mtu(w, {{}, {}, {}, {}, {.mtu = 13}});
     },
     mtuReadNo<4>},

    // The module's answers.
    {"nvds-no-answer", "the module never answers NVDS_TYPE",
     [](worldSetup& w) { answer(w, {.command = nvds, .kind = answerFault::noAnswer}); }},
    {"nvds-empty", "the module answers NVDS_TYPE with an empty notification",
     [](worldSetup& w) { answer(w, {.command = nvds, .kind = answerFault::empty}); }},
    {"base-late", "the module answers GET_STR_BASE after 6 s",
     [](worldSetup& w) { answer(w, {.command = base, .kind = answerFault::late, .delay = 6s}); }},
    {"base-short", "the module answers GET_STR_BASE with 7 bytes",
     [](worldSetup& w) { answer(w, {.command = base, .kind = answerFault::shortAnswer, .length = 7}); }},
    {"flash-at-top", "the module's flash base is 0xFFFFF000: the image does not fit below 4 GiB",
     [](worldSetup& w) { scanner(w).module.flashBase = 0xFFFFF000; }},
    {"flash-corrupts",
     "the module programs the image's byte 1000 with bit 0 flipped and answers the write as done; its REBOOT checksum "
     "then differs",
     [](worldSetup& w) { scanner(w).module.corruptOffset = 1000; },
     [](uint64_t size, int) -> std::string {
       return size > 1000 ? "" : fmt("it acts on the image's byte 1000; this update sends %d", size);
     }},
    {"erase-no-answer", "the module never answers the erase of the 2nd page",
     [](worldSetup& w) { answer(w, {.command = erase, .nth = 1, .kind = answerFault::noAnswer}); }, erasedPage<1>},
    {"data-no-answer", "the module never answers the 5th data frame",
     [](worldSetup& w) { answer(w, {.command = data, .nth = 4, .kind = answerFault::noAnswer}); }, dataFrame<4>},
    {"notify-stops", "notifications stop after the 10th", [](worldSetup& w) { scanner(w).notifyLimit = 10; },
     answers<10>},
    {"stall", "the module stops answering in the middle of the writes (after 15 notifications)",
     [](worldSetup& w) { scanner(w).notifyLimit = 15; }, answers<15>},

    // Notifications.
    {"stale-notifications", "3 copies of the first erase's answer arrive after it",
     [](worldSetup& w) { frame(w, {.command = erase, .nth = 0, .notify = notifyFault::flood, .value = 3}); }},
    {"notification-flood", "129 copies of the first erase's answer arrive after it (more than the queue holds)",
     [](worldSetup& w) { frame(w, {.command = erase, .nth = 0, .notify = notifyFault::flood, .value = 129}); }},
    {"unsolicited-notifications", "3 notifications answering nothing arrive once Notify is enabled",
     [](worldSetup& w) { scanner(w).unsolicited = 3; }},
    {"notify-flood", "129 notifications answering nothing arrive before the first request",
     [](worldSetup& w) { scanner(w).unsolicited = 129; }},
    {"notify-without-buffer", "every notification carries no buffer",
     [](worldSetup& w) { scanner(w).nullNotifyValue = true; }},
    {"notify-value-fails", "reading the value of the 5th data frame's answer fails (the link closed under it)",
     [](worldSetup& w) {
       frame(w, {.command = data, .nth = 4, .notify = notifyFault::valueFails, .hresult = objectClosed});
     },
     dataFrame<4>},
    {"notify-null-buffer", "the 5th data frame's answer carries no buffer",
     [](worldSetup& w) { frame(w, {.command = data, .nth = 4, .notify = notifyFault::nullValue}); }, dataFrame<4>},
    {"notify-length-lies", "the 5th data frame's answer claims 65537 bytes",
     [](worldSetup& w) { frame(w, {.command = data, .nth = 4, .notify = notifyFault::lengthLies, .value = 65537}); },
     dataFrame<4>},
    {"notify-no-byte-access", "the 5th data frame's answer refuses byte access",
     [](worldSetup& w) { frame(w, {.command = data, .nth = 4, .notify = notifyFault::noByteAccess}); }, dataFrame<4>},

    // Writes of TX.
    {"writes-never-complete", "no write of TX ever completes",
     [](worldSetup& w) { scanner(w).write.delay = neverCompletes; }},
    {"nvds-write-fails", "the write of NVDS_TYPE fails at once",
     [](worldSetup& w) { frame(w, {.command = nvds, .write = writeFault::callFails, .hresult = illegalMethodCall}); }},
    {"erase-write-fails", "the write of the first PAGE_ERASE fails at once",
     [](worldSetup& w) { frame(w, {.command = erase, .write = writeFault::callFails, .hresult = illegalMethodCall}); }},
    {"data-unreachable", "the 5th data frame's write reports Unreachable (the link dropped)",
     [](worldSetup& w) {
       frame(w, {.command = data, .nth = 4, .write = writeFault::gattStatus, .value = GS::Unreachable});
     },
     dataFrame<4>},
    {"data-protocol-error", "the 5th data frame's write reports ProtocolError",
     [](worldSetup& w) {
       frame(w, {.command = data, .nth = 4, .write = writeFault::gattStatus, .value = GS::ProtocolError});
     },
     dataFrame<4>},
    {"data-access-denied", "the 5th data frame's write reports AccessDenied",
     [](worldSetup& w) {
       frame(w, {.command = data, .nth = 4, .write = writeFault::gattStatus, .value = GS::AccessDenied});
     },
     dataFrame<4>},
    {"data-insufficient-encryption",
     "the 5th data frame's write reports ProtocolError, ATT error 0x0F Insufficient Encryption",
     [](worldSetup& w) {
       frame(w, {.command = data,
                 .nth = 4,
                 .write = writeFault::gattStatus,
                 .value = GS::ProtocolError,
                 .protocolError = 0x0F});
     },
     dataFrame<4>},
    {"data-unknown-status", "the 5th data frame's write reports GATT status 4",
     [](worldSetup& w) { frame(w, {.command = data, .nth = 4, .write = writeFault::gattStatus, .value = 4}); },
     dataFrame<4>},
    {"unreachable-mid-write", "the 7th write of TX reports Unreachable",
     [](worldSetup& w) { scanner(w).writeStatus = {0, 0, 0, 0, 0, 0, GS::Unreachable}; }, txWrite<6>},
    {"data-write-hangs", "the 5th data frame's write never completes",
     [](worldSetup& w) { frame(w, {.command = data, .nth = 4, .write = writeFault::hangs}); }, dataFrame<4>},
    {"write-async-error", "the first data frame's write ends with an error",
     [](worldSetup& w) {
       frame(w, {.command = data, .nth = 0, .write = writeFault::asyncError, .hresult = elementNotFound});
     }},
    {"write-odd-status", "the first data frame's write reports AsyncStatus 7",
     [](worldSetup& w) { frame(w, {.command = data, .nth = 0, .write = writeFault::oddStatus, .value = 7}); }},
    {"write-no-operation", "the first data frame's write returns no operation",
     [](worldSetup& w) { frame(w, {.command = data, .nth = 0, .write = writeFault::noOperation}); }},
    {"write-no-async-info", "the first data frame's write operation refuses IAsyncInfo",
     [](worldSetup& w) { frame(w, {.command = data, .nth = 0, .write = writeFault::noAsyncInfo}); }},
    {"write-status-fails", "the status of the first data frame's write cannot be read",
     [](worldSetup& w) {
       frame(w, {.command = data, .nth = 0, .write = writeFault::statusFails, .hresult = illegalMethodCall});
     }},
    {"write-results-fail", "the result of the first data frame's write cannot be read",
     [](worldSetup& w) {
       frame(w, {.command = data, .nth = 0, .write = writeFault::resultsFail, .hresult = illegalMethodCall});
     }},
    {"reboot-write-hangs", "the write of REBOOT never completes",
     [](worldSetup& w) { frame(w, {.command = reboot, .write = writeFault::hangs}); }},
    {"reboot-unreachable", "the write of REBOOT reports Unreachable",
     [](worldSetup& w) { frame(w, {.command = reboot, .write = writeFault::gattStatus, .value = GS::Unreachable}); }},
    {"link-drops-mid-transfer", "the link drops after the 10th answer: writes still complete, nothing arrives",
     [](worldSetup& w) { scanner(w).dropAfterAnswers = 10; }, answers<10>},
    {"link-down-before-reboot", "the link is down when REBOOT is due (it dropped after the last block's answer)",
     [](worldSetup& w) { scanner(w).downAtFirstStatusRead = true; }},
    {"connection-status-unreadable",
     "the device's ConnectionStatus cannot be read: Windows tells neither a loss nor the module's restart",
     [](worldSetup& w) { scanner(w).connectionStatusResult = genericFailure; }},
    {"no-reboot-disconnect", "the module keeps the link after REBOOT (it did not restart)",
     [](worldSetup& w) { scanner(w).rebootDrop = neverCompletes; }},

    // The scanner leaves the bench's range mid-update: the frame whose answer is lost took effect.
    // Answers count over the scanner's life, whatever connection carries them. The standard
    // update, 5000 bytes at MTU 247, gets 26 (NVDS_TYPE, GET_STR_BASE, 2 erases, 22 data frames):
    // answer 16 is its 12th data frame's, half of them answered; answer 4 its 2nd erase's; answers
    // 9, 13, 18 and 22 follow 4, 8, 13 and 17 data frames, each fifth of them, where the update
    // runs straight on (what a resume sends again comes before the later ones).
    {"link-lost-returns",
     "the link is lost with the module's 16th answer (a data frame it wrote); the scanner is back 3 s later, its "
     "flash and base kept",
     [](worldSetup& w) { loseLink(w, {{.afterAnswers = 15}}); }, lostInData<15>},
    {"link-lost-in-erase",
     "the link is lost with the module's 4th answer (the erase of page 2, done); the scanner is back 3 s later",
     [](worldSetup& w) { loseLink(w, {{.afterAnswers = 3}}); }, lostInErase<3>},
    {"link-lost-gone",
     "the link is lost with the module's 16th answer (a data frame it wrote); the scanner never comes back",
     [](worldSetup& w) { loseLink(w, {{.afterAnswers = 15, .backAfter = neverCompletes}}); }, lostInData<15>},
    {"link-lost-reset",
     "the link is lost with the module's 16th answer; the scanner is back 3 s later, its module restarted with its "
     "flash base 64 KiB higher",
     [](worldSetup& w) { loseLink(w, {{.afterAnswers = 15, .moduleRestarts = true}}); }, lostInData<15>},
    {"link-lost-windows-reconnects",
     "the link is lost with the module's 16th answer; the scanner is back 100 ms later and Windows connects it again "
     "for the session that keeps MaintainConnection before the loss's events reach the program (500 ms): the "
     "session's event says Closed while the session reads Active again, and the module's notifications are off",
     [](worldSetup& w) { loseLink(w, {{.afterAnswers = 15, .backAfter = 100ms, .heardAfter = 500ms}}); },
     lostInData<15>},
    {"link-lost-four-times",
     "the link is lost with the module's 9th, 13th, 18th and 22nd answers; each time the scanner is back 3 s later",
     [](worldSetup& w) {
       loseLink(w, {{.afterAnswers = 8}, {.afterAnswers = 12}, {.afterAnswers = 17}, {.afterAnswers = 21}});
     },
     lostInData<8, 21>},

    // The link's teardown: a release call that never returns.
    {"unsubscribe-hangs", "removing the ValueChanged handler never returns",
     [](worldSetup& w) { scanner(w).hangs = teardownHang::unsubscribe; }},
    {"service-close-hangs", "closing the OTA service never returns",
     [](worldSetup& w) { scanner(w).hangs = teardownHang::serviceClose; }},
    {"maintain-off-hangs", "ending MaintainConnection never returns",
     [](worldSetup& w) { scanner(w).hangs = teardownHang::maintainOff; }},
    {"session-close-hangs", "closing the GATT session never returns",
     [](worldSetup& w) { scanner(w).hangs = teardownHang::sessionClose; }},
    {"device-close-hangs", "closing the BluetoothLEDevice never returns",
     [](worldSetup& w) { scanner(w).hangs = teardownHang::deviceClose; }},

    // The link's own timing, and the connection parameters of Windows 11.
    {"connection-events",
     "the link runs on connection events: 60 ms for 10 events, then the scanner's 30 ms; MTU exchanged at event 4; "
     "a page erase takes 10 ms",
     [](worldSetup& w) { connectionEventLink(w, {.intervals = windowsIntervals(30ms)}); }},
    {"mtu-exchange-late", "MaxPduSize reads 23 until the MTU exchange completes, 1 s after the link comes up",
     [](worldSetup& w) { scanner(w).mtuExchange = 1s; }},
    {"mtu-exchange-never", "the MTU exchange never completes: MaxPduSize reads 23 throughout",
     [](worldSetup& w) { scanner(w).mtuExchange = neverCompletes; }},
    {"windows-11",
     "Windows 11: the device has IBluetoothLEDevice6; ThroughputOptimized takes the link to 15 ms 6 events later",
     [](worldSetup& w) { windows11(w); }},
    {"windows-10", "Windows 10: the device lacks IBluetoothLEDevice6 (as in the standard world; undoes windows-11)",
     [](worldSetup& w) { w.ble.windows11 = false; }},
    {"parameters-refused", "Windows 11 refuses the ThroughputOptimized request (AccessDenied)",
     [](worldSetup& w) {
       windows11(w);
       scanner(w).preferred.status = abi::BluetoothLEPreferredConnectionParametersRequestStatus::AccessDenied;
     }},
    {"parameters-ignored", "Windows 11 accepts the ThroughputOptimized request, but the scanner keeps its interval",
     [](worldSetup& w) {
       windows11(w);
       scanner(w).preferred.peripheralAccepts = false;
     }},
};

}  // namespace

updateFrames framesOf(uint64_t size, int m) {
  const uint64_t payload = uint64_t(std::clamp(m - 12, 1, otaMaxPayload));
  return {.pages = (size + otaPageSize - 1) / otaPageSize, .writes = (size + payload - 1) / payload};
}

std::span<const faultEdit> faultCatalogue() {
  static const std::vector<faultEdit> all = [] {
    std::vector<faultEdit> v;
    auto add = [&](std::span<const faultEdit> group, faultScope scope) {
      for (faultEdit f : group) {
        f.scope = scope;
        v.push_back(f);
      }
    };
    add(searchFaults, faultScope::search);
    add(pairingFaults, faultScope::pairing);
    add(updateFaults, faultScope::update);
    return v;
  }();
  return all;
}

const faultEdit* findFault(std::string_view name) {
  for (const faultEdit& f : faultCatalogue())
    if (name == f.name) return &f;
  return nullptr;
}

Status applyFaults(worldSetup& w, std::span<const std::string> names) {
  for (const std::string& n : names) {
    const faultEdit* f = findFault(n);
    if (!f) return failf("unknown fault: %s", n);
    f->apply(w);
  }
  return ok();
}

}  // namespace tavo::sim
