#pragma once
// The OTA link of the fault scenarios: the program's own bleConn (Payload, Write, Request, Close)
// over simulated GATT objects that carry each TX write to a scannerModule and deliver the
// module's notifications from the simulated platform thread, as Windows does, after the
// module's delay. Faults are injected where Windows would show them: the write call, its
// asynchronous operation, the GATT status, the value-changed event, the notification buffer and
// the session's MTU.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "base/clock.h"
#include "ble/link.h"
#include "sim/module/module.h"
#include "winrt/platform.h"

namespace tavo::faults {

// How one TX write goes wrong.
enum class writeFault {
  none,
  callFails,    // WriteValueWithOptionAsync itself returns `hresult`
  noOperation,  // it succeeds without an operation
  asyncError,   // the operation ends with status Error and `hresult`
  oddStatus,    // the operation reports AsyncStatus `value`
  hangs,        // the operation never completes
  gattStatus,   // it completes with GattCommunicationStatus `value`
  noAsyncInfo,  // the operation refuses IAsyncInfo
  statusFails,  // its get_Status returns `hresult`
  resultsFail,  // it completes, but GetResults returns `hresult`
  lost,         // completes with Success, but the module never receives the frame
};

// How the notification that answers a write goes wrong (the module's own answer faults are
// moduleFault's).
enum class notifyFault {
  none,
  valueFails,    // get_CharacteristicValue returns `hresult`
  nullValue,     // it returns no buffer
  lengthLies,    // the buffer claims `value` bytes
  noByteAccess,  // the buffer refuses IBufferByteAccess
  flood,         // `value` unsolicited notifications arrive `extraAfter` after the answer
};

// Matches the nth (0-based) write of an opcode, or every write of it when nth is unset; an
// unset opcode matches every write.
struct gattFault {
  std::optional<uint8_t> command;
  std::optional<int> nth;
  writeFault write = writeFault::none;
  notifyFault notify = notifyFault::none;
  HRESULT hresult = 0;
  int64_t value = 0;
  Duration extraAfter = 10ms;  // flood: inside the pause after an erase, while no request waits
};

// What the session answers to the nth MaxPduSize read (0-based); the last entry repeats.
struct mtuStep {
  uint16_t mtu = 247;
  HRESULT fails = 0;  // the read fails with this
  Duration hang{};    // the read blocks this long first (kNever-like: Duration::max())
};

struct gattScript {
  std::vector<gattFault> faults;
  std::vector<mtuStep> mtu{mtuStep{}};
};

// Counts the link's objects keep for the checks after a run.
struct gattCounts {
  std::mutex mu;
  int writes = 0;  // WriteValueWithOptionAsync calls
  int mtuReads = 0;
  int deviceCloses = 0;  // the device's IClosable Close
  int sessionCloses = 0;
};

// A bleConn connected to the module, as openBLE leaves it (without the GATT service, whose
// discovery these scenarios do not exercise). Must be used on one worker, inside withRT.
std::unique_ptr<bleConn> simulatedLink(scannerModule& module, gattScript script, std::shared_ptr<gattCounts> counts,
                                       const LogSink& log, bool debug);

}  // namespace tavo::faults
