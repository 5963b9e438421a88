#pragma once
// The shared state behind the fake Bluetooth LE classes of one bleWorld (internal to
// src/sim/ble). One lock guards it; it is never held while the program's handlers run.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sim/ble/scenario.h"
#include "sim/module/module.h"
#include "base/clock.h"
#include "sim/rt/fake.h"
#include "winrt/com.h"

namespace tavo::sim {

struct worldState;

// Subscribers of one characteristic object.
struct charState {
  guid uuid;
  uint32_t properties = 0;
  std::vector<std::pair<int64_t, comRef>> handlers;
};

struct peripheral {
  gattPlan plan;
  std::shared_ptr<scannerModule> module;
  uint16_t pdu = 0;
  int writes = 0;  // writes of TX
  std::map<uint8_t, int> writesOf;  // writes of TX per opcode
  int mtuReads = 0;                 // MaxPduSize reads
  int lookups = 0;                  // device lookups by address
  int servicesCalls = 0;
  int characteristicsCalls = 0;
  int cccdCalls = 0;
  bool notifyEnabled = false;
  int delivered = 0;
  std::vector<std::weak_ptr<charState>> rx;  // live RX characteristic objects
};

struct worldState {
  std::mutex mu;
  watcherPlan watcher;
  std::vector<std::shared_ptr<peripheral>> devices;
  std::vector<std::string> events;  // what the program did, in order
  std::vector<std::string> errors;  // misuse the fakes noticed
  int subscriptions = 0;            // event subscriptions not yet removed
  int64_t nextToken = 0x100;
  // GetDeviceSelectorFromPairingState of the BluetoothLEDevice statics (the simulated PC's).
  std::function<HRESULT(uint8_t paired, HSTRING* out)> selector;

  // Calls that hang for good wait here until the world releases them (at its end, or when a run
  // gives up on them); time goes on meanwhile.
  Waitable hung;
  bool hangsReleased = false;  // under hung.mu
  void hangUntilReleased() {
    std::unique_lock lk(hung.mu);
    clock().waitUntil(hung, lk, kNever, [this] { return hangsReleased; });
  }
  void releaseHangs() {
    {
      std::lock_guard lk(hung.mu);
      hangsReleased = true;
    }
    clock().wake(hung);
  }

  void note(std::string e) {
    std::lock_guard lk(mu);
    events.push_back(std::move(e));
  }
  void misuse(std::string e) {
    std::lock_guard lk(mu);
    errors.push_back(std::move(e));
  }
  std::shared_ptr<peripheral> find(uint64_t address) {
    std::lock_guard lk(mu);
    for (auto& p : devices)
      if (p->plan.address == address) return p;
    return nullptr;
  }
};

// Runs fn on a thread of the simulated platform at time t of the process clock.
void platformAt(TimePoint t, std::function<void()> fn);

// Calls an event handler object (TypedEventHandler Invoke) with borrowed arguments.
HRESULT invokeHandler(const comRef& handler, com args);

// The classes behind the registered factories (watcher.cpp, device.cpp, gatt.cpp).
HRESULT activateWatcher(const std::shared_ptr<worldState>& w, void** out);
HRESULT deviceStatics(const std::shared_ptr<worldState>& w, const guid& iid, void** out);
HRESULT sessionStatics(const std::shared_ptr<worldState>& w, const guid& iid, void** out);

// Objects of the GATT side handed out by the device (gatt.cpp).
comRef makeServicesResult(const std::shared_ptr<worldState>& w, const std::shared_ptr<peripheral>& p, int32_t status);
comRef makeDeviceId(const std::shared_ptr<peripheral>& p);
std::shared_ptr<peripheral> peripheralOfId(void* id);

// Hands out a fake as `iid` through an out-parameter (the fake's first reference).
inline HRESULT handOut(fake* f, const guid& iid, void** out) {
  if (!out) {
    f->release();
    return hresult::pointer;
  }
  com c = f->face(iid);
  *out = c.p;
  if (!c) {
    f->release();
    return hresult::noInterface;
  }
  return hresult::ok;
}

template <class T>
T successive(const std::vector<T>& v, int n) {
  return v.empty() ? T{} : v[std::min<size_t>(size_t(n), v.size() - 1)];
}

}  // namespace tavo::sim
