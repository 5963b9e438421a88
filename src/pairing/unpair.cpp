#include "base/format.h"
#include "pairing/endpoint.h"
#include "pairing/open.h"
#include "pairing/pair.h"
#include "pairing/status.h"
#include "winrt/async.h"
#include "winrt/iid.h"
#include "winrt/slots.h"

namespace tavo {

pairOutcome unpairBluetooth(const pairedDevice& device, const LogSink& log) {
  constexpr Duration limit = 35s;
  auto failed = [](Error e) { return pairOutcome{-1, std::move(e)}; };
  if (device.ID.empty()) return failed(makeError("не выбран ID сканера"));
  static const openTexts texts{"CreateFromIdAsync(AEP): %v; повтор без дополнительных свойств", "CreateFromIdAsync: %w",
                               "Windows не вернула выбранное устройство. Сопрягите его заново и повторите подготовку"};
  Result<comRef> endpoint = openEndpoint(device.ID, limit, log, texts);
  if (!endpoint) return failed(endpoint.error());
  Result<std::string> id = endpointID(endpoint->get());
  if (!id) return failed(id.error());
  if (*id != device.ID) return failed(makeError("Windows вернула другой ID, удаление отменено"));

  Result<comRef> pairing = endpointPairing(endpoint->get());
  if (!pairing) return failed(pairing.error());
  Result<bool> paired = (*pairing)->get<bool>(slot::IDeviceInformationPairing::get_IsPaired);
  if (!paired) return failed(errorf("IsPaired: %w", paired.error()));
  if (!*paired) {
    log("Windows: IsPaired=false для точного выбранного ID");
    return {abi::DeviceUnpairingResultStatus::AlreadyUnpaired, std::nullopt};
  }
  Result<comRef> pairing2 = (*pairing)->query(iid::IDeviceInformationPairing2);
  if (!pairing2) return failed(errorf("IDeviceInformationPairing2: %w", pairing2.error()));
  log("Windows: UnpairAsync для ID=" + device.ID);
  Result<comRef> result = async<comRef>(pairing2->get(), slot::IDeviceInformationPairing2::UnpairAsync, limit);
  if (!result) return failed(errorf("UnpairAsync: %w", result.error()));
  if (!*result) return failed(makeError("UnpairAsync: пустой результат"));
  Result<int32_t> status = (*result)->get<int32_t>(slot::IDeviceUnpairingResult::get_Status);
  if (!status) return failed(errorf("UnpairAsync.Status: %w", status.error()));
  log("Windows: DeviceUnpairingResultStatus=" + unpairStatusText(*status));
  if (*status == abi::DeviceUnpairingResultStatus::Unpaired ||
      *status == abi::DeviceUnpairingResultStatus::AlreadyUnpaired)
    return {*status, std::nullopt};
  return {*status, errorf("Windows не удалила сопряжение: %s", unpairStatusText(*status))};
}

}  // namespace tavo
