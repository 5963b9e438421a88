// BluetoothAdapter: its statics (the default adapter), the adapter object and its radio, whose
// state the world decides and tests may change while it runs.

#include "base/format.h"
#include "sim/ble/state.h"
#include "sim/rt/runtime.h"
#include "winrt/iid.h"

namespace tavo::sim {
namespace {

constexpr const char* adapterClass = "Windows.Devices.Bluetooth.BluetoothAdapter";
constexpr uint64_t adapterAddress = 0x001A7DDA7113;  // the PC's, as its devices' IDs carry it

// The PC's adapter and radio as the world has them now.
radioPlan radioNow(worldState& w) {
  std::lock_guard lk(w.mu);
  return w.radio;
}

struct fakeRadio : fake {
  explicit fakeRadio(std::shared_ptr<worldState> w) : fake("Windows.Devices.Radios.Radio"), world(std::move(w)) {
    implement(iid::IRadio, table);
  }
  static HRESULT TAVO_STDCALL getState(void* self, int32_t* out) {
    auto& r = fake::self<fakeRadio>(self);
    std::lock_guard lk(r.world->mu);
    if (r.world->radio.stateResult < 0) return r.world->radio.stateResult;
    *out = r.world->radio.state;
    return 0;
  }
  static HRESULT TAVO_STDCALL getName(void*, HSTRING* out) {
    *out = makeHString(std::string_view("Bluetooth"));
    return 0;
  }
  static inline const vtable<itf::IRadio> table{{slot::IRadio::get_State, &getState},
                                                {slot::IRadio::get_Name, &getName}};
  std::shared_ptr<worldState> world;
};

struct fakeAdapter : fake {
  explicit fakeAdapter(std::shared_ptr<worldState> w) : fake(adapterClass), world(std::move(w)) {
    implement(iid::IBluetoothAdapter, table);
  }
  static HRESULT TAVO_STDCALL getDeviceId(void*, HSTRING* out) {
    *out = makeHString(std::string_view("simulated Bluetooth adapter 00:1a:7d:da:71:13"));
    return 0;
  }
  static HRESULT TAVO_STDCALL getAddress(void*, uint64_t* out) {
    *out = adapterAddress;
    return 0;
  }
  static HRESULT TAVO_STDCALL yes(void*, uint8_t* out) {
    *out = 1;
    return 0;
  }
  static HRESULT TAVO_STDCALL getRadio(void* self, void** op) {
    auto& a = fake::self<fakeAdapter>(self);
    const radioPlan plan = radioNow(*a.world);
    comRef radio = plan.noRadio ? comRef() : makeFake<fakeRadio>(iid::IRadio, a.world);
    *op = fakeAsync(plan.radioLookup, std::move(radio)).detach().p;
    return 0;
  }
  static inline const vtable<itf::IBluetoothAdapter> table{{slot::IBluetoothAdapter::get_DeviceId, &getDeviceId},
                                                           {slot::IBluetoothAdapter::get_BluetoothAddress, &getAddress},
                                                           {slot::IBluetoothAdapter::get_IsLowEnergySupported, &yes},
                                                           {slot::IBluetoothAdapter::get_IsCentralRoleSupported, &yes},
                                                           {slot::IBluetoothAdapter::GetRadioAsync, &getRadio}};
  std::shared_ptr<worldState> world;
};

struct fakeAdapterStatics : fake {
  explicit fakeAdapterStatics(std::shared_ptr<worldState> w) : fake(adapterClass), world(std::move(w)) {
    implement(iid::IBluetoothAdapterStatics, table);
  }
  static HRESULT TAVO_STDCALL getDefault(void* self, void** op) {
    auto& s = fake::self<fakeAdapterStatics>(self);
    const radioPlan plan = radioNow(*s.world);
    comRef adapter = plan.noAdapter ? comRef() : makeFake<fakeAdapter>(iid::IBluetoothAdapter, s.world);
    *op = fakeAsync(plan.adapterLookup, std::move(adapter)).detach().p;
    return 0;
  }
  static inline const vtable<itf::IBluetoothAdapterStatics> table{
      {slot::IBluetoothAdapterStatics::GetDefaultAsync, &getDefault}};
  std::shared_ptr<worldState> world;
};

}  // namespace

HRESULT adapterStatics(const std::shared_ptr<worldState>& w, const guid& iid, void** out) {
  return handOut(new fakeAdapterStatics(w), iid, out);
}

}  // namespace tavo::sim
