#include "base/format.h"
#include "pairing/endpoint.h"
#include "pairing/pair.h"
#include "pairing/status.h"
#include "winrt/async.h"
#include "winrt/slots.h"

namespace tavo {
namespace {

constexpr Duration openLimit = 12s;
constexpr Duration recheckLimit = 3s;
constexpr Duration recheckPause = 500ms;
constexpr Duration pairLimit = 60s;

pairOutcome failed(Error e) { return {-1, std::move(e)}; }
pairOutcome failed(const char* text) { return {-1, makeError(text)}; }

// Statuses that may hide a pairing Windows completed anyway.
bool transient(int32_t s) {
  namespace st = abi::DevicePairingResultStatus;
  return s == -1 || s == st::NotReadyToPair || s == st::NotPaired || s == st::OperationAlreadyInProgress ||
         s == st::RemoteDeviceHasAssociation || s == st::Failed;
}

bool succeeded(const pairOutcome& o) {
  return !o.err && (o.status == abi::DevicePairingResultStatus::Paired ||
                    o.status == abi::DevicePairingResultStatus::AlreadyPaired);
}

const pairOutcome alreadyPaired{abi::DevicePairingResultStatus::AlreadyPaired, std::nullopt};

}  // namespace

pairOutcome readPairResult(Result<comRef> result, const LogSink& log) {
  if (!result) return failed(errorf("PairAsync: %w", result.error()));
  if (!*result) return failed("PairAsync: пустой результат");
  Result<int32_t> status = (*result)->get<int32_t>(slot::IDevicePairingResult::get_Status);
  if (!status) return failed(errorf("DevicePairingResult.Status: %w", status.error()));
  log("Windows: DevicePairingResultStatus=" + pairStatusText(*status));
  if (Result<int32_t> level = (*result)->get<int32_t>(slot::IDevicePairingResult::get_ProtectionLevelUsed))
    log(fmt("Windows: ProtectionLevelUsed=%d", *level));
  pairOutcome o{*status, std::nullopt};
  if (!succeeded(o)) o.err = errorf("Windows не выполнила сопряжение: %s", pairStatusText(*status));
  return o;
}

bool checkPairAfterFailure(const pairedDevice& device, const LogSink& log) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (attempt > 0) clock().sleepFor(recheckPause);
    Result<comRef> endpoint = openPairEndpoint(device.ID, recheckLimit, log);
    if (!endpoint) {
      log("Windows: повторная проверка сопряжения: " + endpoint.error().text);
      continue;
    }
    pairRow r = readPairRow(endpoint->get(), device.Transport);
    endpoint->reset();
    if (r.err) {
      log("Windows: повторная проверка: " + r.err->text);
      continue;
    }
    log(fmt("Windows: повторная проверка ID=%s; IsPaired=%t", r.row.ID, r.isPaired));
    if (r.row.ID != device.ID) return false;
    if (r.isPaired) {
      log("Windows: точный ID уже сопряжён; повторное сопряжение не требуется");
      return true;
    }
  }
  return false;
}

pairOutcome ensureBluetoothPair(const pairedDevice& device, bool listedUnpaired, const LogSink& log) {
  if (device.ID.empty()) return failed("не выбран сканер");
  Result<comRef> endpoint = openPairEndpoint(device.ID, openLimit, log);
  if (!endpoint) return failed(endpoint.error());
  Result<std::string> id = endpointID(endpoint->get());
  if (!id) return failed(id.error());
  if (*id != device.ID) return failed("Windows вернула другой ID; сопряжение отменено");
  Result<comRef> pairing = endpointPairing(endpoint->get());
  if (!pairing) return failed(pairing.error());
  const com p = pairing->get();
  Result<bool> paired = p.get<bool>(slot::IDeviceInformationPairing::get_IsPaired);
  if (!paired) return failed(paired.error());
  if (*paired) {
    log("Windows: выбранный ID уже сопряжён; существующая связь сохранена");
    return alreadyPaired;
  }

  if (!listedUnpaired) {
    // The list showed a pairing that Windows no longer confirms.
    if (checkPairAfterFailure(device, log)) return alreadyPaired;
    return failed(
        "Windows больше не подтверждает сопряжение. Обновите список и при необходимости выполните сопряжение");
  }
  Result<bool> canPair = p.get<bool>(slot::IDeviceInformationPairing::get_CanPair);
  if (!canPair) return failed(canPair.error());
  log(fmt("Windows: точный ID=%s; IsPaired=%t; CanPair=%t", device.ID, *paired, *canPair));
  if (!*canPair) {
    if (checkPairAfterFailure(device, log)) return alreadyPaired;
    return failed(
        "Windows: устройство пока не готово к сопряжению. Включите режим сопряжения сканера и повторите поиск");
  }

  pairOutcome o;
  if (device.Transport == "BLE") {
    o = customConfirmPair(p, device.ID, log);
  } else {
    log("Windows: PairAsync для ID=" + device.ID);
    o = readPairResult(async<comRef>(p, slot::IDeviceInformationPairing::PairAsync, pairLimit), log);
  }
  if (succeeded(o)) return o;
  if (transient(o.status) && checkPairAfterFailure(device, log)) return alreadyPaired;
  return o;
}

}  // namespace tavo
