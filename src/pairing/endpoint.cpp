#include "pairing/endpoint.h"

#include "base/format.h"
#include "winrt/iid.h"
#include "winrt/slots.h"

namespace tavo {

// DeviceInformation and DeviceInformationUpdate both have get_Id first.
static_assert(slot::IDeviceInformation::get_Id == slot::IDeviceInformationUpdate::get_Id);

Result<std::string> endpointID(com object) {
  Result<std::string> id = object.getText(slot::IDeviceInformation::get_Id);
  if (!id) return id;
  if (id->empty()) return fail("Windows вернула пустой ID Bluetooth");
  return id;
}

Result<comRef> endpointPairing(com endpoint) {
  Result<comRef> info2 = endpoint.query(iid::IDeviceInformation2);
  if (!info2) return failf("IDeviceInformation2: %w", info2.error());
  Result<int32_t> kind = (*info2)->get<int32_t>(slot::IDeviceInformation2::get_Kind);
  if (!kind) return failf("DeviceInformation.Kind: %w", kind.error());
  if (*kind != abi::DeviceInformationKind::AssociationEndpoint)
    return failf("неверный DeviceInformation.Kind: %d", *kind);
  Result<comRef> pairing = (*info2)->getRef(slot::IDeviceInformation2::get_Pairing);
  if (!pairing) return failf("DeviceInformation.Pairing: %w", pairing.error());
  if (!*pairing) return fail("DeviceInformation.Pairing: пустой интерфейс");
  return pairing;
}

pairRow readPairRow(com endpoint, const std::string& transport) {
  pairRow r;
  Result<std::string> id = endpointID(endpoint);
  if (!id) {
    r.err = id.error();
    return r;
  }
  r.row.ID = *id;
  r.row.Name = endpoint.getText(slot::IDeviceInformation::get_Name).value_or("");
  r.row.Transport = transport;
  Result<comRef> pairing = endpointPairing(endpoint);
  if (!pairing) {
    r.err = pairing.error();
    return r;
  }
  Result<bool> paired = (*pairing)->get<bool>(slot::IDeviceInformationPairing::get_IsPaired);
  if (!paired) {
    r.err = paired.error();
    return r;
  }
  r.isPaired = *paired;
  r.row.Unpaired = !*paired;
  return r;
}

}  // namespace tavo
