#pragma once
// The Windows Runtime for one worker operation, and class activation.

#include <functional>
#include <string_view>

#include "base/error.h"
#include "winrt/com.h"
#include "winrt/guid.h"

namespace tavo {

// Runs fn on the calling OS thread with the Windows Runtime initialised in the multithreaded
// apartment ("RoInitialize(MTA)" errors return without running fn); RoUninitialize afterwards,
// also when fn failed. Every object fn creates must be released before it returns.
Status withRT(const std::function<Status()>& fn);

// Keeps the multithreaded apartment for the rest of the process (CoIncrementMTAUsage; the pin is
// never taken back). Each job joins and leaves the apartment on its own thread, and a release call
// that hangs past its job, or a platform callback still in flight after a scan pass, would
// otherwise outlive the apartment's last user: Windows may then unload the DLLs such a call
// returns into. Called once, at the start of a program that runs Windows Runtime jobs.
Status pinMTA();

// The activation factory of a runtime class for the given interface.
// Label of the failure: "RoGetActivationFactory <class>".
Result<comRef> factory(std::string_view runtimeClass, const guid& iid);
// A default-constructed instance, queried for the given interface.
// Label of the failure: "RoActivateInstance <class>"; a failed QueryInterface as `get` reports it.
Result<comRef> activate(std::string_view runtimeClass, const guid& iid);

}  // namespace tavo
