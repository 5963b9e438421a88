#include "base/format.h"
#include "pairing/enumerate.h"
#include "pairing/joined.h"
#include "winrt/async.h"
#include "winrt/iid.h"
#include "winrt/runtime.h"
#include "winrt/slots.h"

namespace tavo {

constexpr Duration snapshotLimit = 12s;

std::string protocolFilter(std::string_view transport) {
  std::string_view id = transport == "BLE" ? bleProtocolID : classicProtocolID;
  std::string f = "System.Devices.Aep.ProtocolId:=\"{";  // appended piecewise: g++ 12 -O3 misreads "lit" + str
  f.append(id);
  f.append("}\"");
  return f;
}

std::string pairedFallbackFilter(std::string_view transport) {
  std::string f = "(";
  f.append(protocolFilter(transport));
  f.append(") AND (System.Devices.Aep.IsPaired:=System.StructuredQueryType.Boolean#True)");
  return f;
}

Result<std::string> sdkPairSelector(std::string_view className, bool paired, const guid& staticsIID) {
  Result<comRef> statics = factory("Windows.Devices.Bluetooth." + std::string(className), staticsIID);
  if (!statics) return fail(statics.error());
  // The same slot in IBluetoothDeviceStatics2 and IBluetoothLEDeviceStatics2.
  static_assert(slot::IBluetoothDeviceStatics2::GetDeviceSelectorFromPairingState ==
                slot::IBluetoothLEDeviceStatics2::GetDeviceSelectorFromPairingState);
  Result<std::string> aqs =
      (*statics)->getText<bool>(slot::IBluetoothDeviceStatics2::GetDeviceSelectorFromPairingState, paired);
  if (!aqs) return aqs;
  if (aqs->empty()) return fail("empty SDK AQS");
  return aqs;
}

namespace {

// FindAllAsync with the association-endpoint kind; on any failure, once more with the plain AQS form.
Result<comRef> findAll(const hstringRef& aqs, const std::string& prefix, const LogSink& log) {
  std::optional<Error> first;
  {
    Result<comRef> statics2 = factory(deviceInformationClass, iid::IDeviceInformationStatics2);
    if (!statics2) return fail(statics2.error());
    Result<comRef> coll = async<comRef, HSTRING, void*, int32_t>(
        statics2->get(), slot::IDeviceInformationStatics2::FindAllAsyncWithKindAqsFilterAndAdditionalProperties,
        snapshotLimit, aqs.get(), nullptr, abi::DeviceInformationKind::AssociationEndpoint);
    if (coll && *coll) return coll;
    if (!coll) first = coll.error();
  }
  log(fmt("%s: FindAllAsync(AEP): %v; retry AQS", prefix, first));
  Result<comRef> statics = factory(deviceInformationClass, iid::IDeviceInformationStatics);
  if (!statics) return fail(statics.error());
  Result<comRef> coll = async<comRef, HSTRING>(statics->get(), slot::IDeviceInformationStatics::FindAllAsyncAqsFilter,
                                               snapshotLimit, aqs.get());
  if (!coll) return failf("FindAllAsync(AQS): %w", coll.error());
  if (!*coll) return fail("empty FindAllAsync result");
  return coll;
}

}  // namespace

pairRows queryPairSnapshot(const std::string& filter, const std::string& transport, const std::string& label,
                           const LogSink& log) {
  const std::string prefix = fmt("Windows %s / %s", transport, label);
  log(fmt("%s: AQS=%s", prefix, filter));
  Result<hstringRef> aqs = hstring(filter);
  if (!aqs) return {{}, aqs.error()};
  Result<comRef> coll = findAll(*aqs, prefix, log);
  if (!coll) return {{}, coll.error()};

  Result<uint32_t> size = (*coll)->get<uint32_t>(slot::IVectorView::get_Size);
  if (!size) return {{}, size.error()};
  if (*size > maxEndpoints) return {{}, errorf("too many endpoints: %d", *size)};
  log(fmt("%s: AEP count=%d", prefix, *size));

  pairRows out;
  std::vector<Error> errs;
  for (uint32_t i = 0; i < *size; ++i) {
    Result<comRef> item = (*coll)->getRef<uint32_t>(slot::IVectorView::GetAt, i);
    if (!item || !*item) {
      std::optional<Error> e = item ? std::nullopt : std::optional<Error>(item.error());
      errs.push_back(errorf("%s object %d: %v", label, i, e));
      continue;
    }
    pairRow r = readPairRow(item->get(), transport);
    item->reset();
    if (r.err) {
      errs.push_back(errorf("%s endpoint %d: %w", label, i, *r.err));
      log(fmt("%s: ID=%s; ERROR=%v", prefix, r.row.ID, r.err));
      continue;
    }
    log(fmt("%s: %s; ID=%s; IsPaired=%t", prefix, r.row.Name, r.row.ID, r.isPaired));
    if (r.isPaired || !r.row.Name.empty()) out.rows.push_back(std::move(r.row));
  }
  log(fmt("%s: results=%d", prefix, out.rows.size()));
  out.err = joinErrors(errs);
  return out;
}

}  // namespace tavo
