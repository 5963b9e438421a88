#include <memory>
#include <mutex>
#include <vector>

#include "base/format.h"
#include "pairing/endpoint.h"
#include "pairing/pair.h"
#include "winrt/async.h"
#include "winrt/delegate.h"
#include "winrt/iid.h"
#include "winrt/slots.h"

namespace tavo {
namespace {

constexpr Duration pairLimit = 60s;

// Shared with the PairingRequested handler. The handler holds the lock for its whole run, so
// once the flag is cleared no request can be accepted any more.
struct customState {
  std::mutex mu;
  bool active = true;
  int callbacks = 0;
  std::string expected;
};

// Answers one request; returns the log lines (written after the lock is released).
std::vector<std::string> answer(customState& s, com args) {
  std::vector<std::string> lines;
  std::lock_guard lk(s.mu);
  if (!s.active) return lines;
  ++s.callbacks;
  Result<comRef> req = args.query(iid::IDevicePairingRequestedEventArgs);
  if (!req || !*req) {
    std::optional<Error> e = req ? std::nullopt : std::optional<Error>(req.error());
    lines.push_back(fmt("Windows: PairingRequested QI: %v", e));
    return lines;
  }
  const com r = req->get();
  Result<uint32_t> kind = r.get<uint32_t>(slot::IDevicePairingRequestedEventArgs::get_PairingKind);
  if (!kind) {
    lines.push_back("Windows: PairingKind: " + kind.error().text);
    return lines;
  }
  Result<comRef> info = r.getRef(slot::IDevicePairingRequestedEventArgs::get_DeviceInformation);
  if (!info || !*info) {
    std::optional<Error> e = info ? std::nullopt : std::optional<Error>(info.error());
    lines.push_back(fmt("Windows: PairingRequested.DeviceInformation: %v", e));
    return lines;
  }
  Result<std::string> id = endpointID(info->get());
  if (!id) {
    lines.push_back("Windows: PairingRequested ID: " + id.error().text);
    return lines;
  }
  lines.push_back(fmt("Windows: PairingRequested kind=%d; ID=%s", *kind, *id));
  if (s.active && !s.expected.empty() && *id == s.expected && *kind == abi::DevicePairingKinds::ConfirmOnly) {
    Status st = r.invoke(slot::IDevicePairingRequestedEventArgs::Accept);
    lines.push_back(st ? "Windows: PairingRequested.Accept — OK (ConfirmOnly)"
                       : "Windows: PairingRequested.Accept: " + st.error().text);
  } else {
    lines.push_back("Windows: запрос отклонён (другой ID или неподдерживаемый тип подтверждения)");
  }
  return lines;
}

}  // namespace

pairOutcome customConfirmPair(com pairing, const std::string& id, const LogSink& log) {
  if (id.empty()) return {-1, makeError("пустой ID сопряжения")};
  Result<comRef> pairing2 = pairing.query(iid::IDeviceInformationPairing2);
  if (!pairing2) return {-1, errorf("IDeviceInformationPairing2: %w", pairing2.error())};
  Result<comRef> custom = (*pairing2)->getRef(slot::IDeviceInformationPairing2::get_Custom);
  if (!custom || !*custom) {
    std::optional<Error> e = custom ? std::nullopt : std::optional<Error>(custom.error());
    return {-1, errorf("DeviceInformationPairing.Custom: %v", e)};
  }
  const com c = custom->get();

  auto state = std::make_shared<customState>();
  state->expected = id;
  const guid handlerIID = eventIIDs().pairingRequestedIID;
  Result<comRef> handler = newDelegate(
      [state, log](com args) {
        for (const std::string& line : answer(*state, args)) log(line);
      },
      handlerIID);
  if (!handler) return {-1, handler.error()};
  Result<int64_t> token =
      c.get<int64_t, void*>(slot::IDeviceInformationCustomPairing::add_PairingRequested, handler->raw());
  if (!token)
    return {-1, errorf("PairingRequested registration: %w; rejected=%v", token.error(),
                       guidList(rejectedIIDs(handler->get())))};
  // Runs before the handler object is released (declared after it).
  struct unregister {
    customState& s;
    com custom;
    int64_t token;
    const LogSink& log;
    ~unregister() {
      {
        std::lock_guard lk(s.mu);
        s.active = false;
      }
      Status st = custom.invoke<int64_t>(slot::IDeviceInformationCustomPairing::remove_PairingRequested, token);
      if (!st) log("Windows: PairingRequested.Remove: " + st.error().text);
    }
  } unreg{*state, c, *token, log};

  log("Windows: Custom.PairAsync(ConfirmOnly, default protection) для ID=" + id);
  log("Windows: PairingRequested IID=" + handlerIID.String());
  Result<comRef> result = async<comRef, uint32_t>(c, slot::IDeviceInformationCustomPairing::PairAsync, pairLimit,
                                                  abi::DevicePairingKinds::ConfirmOnly);
  int callbacks = 0;
  {
    std::lock_guard lk(state->mu);
    state->active = false;
    callbacks = state->callbacks;
  }
  log(fmt("Windows: Custom.PairAsync завершён; PairingRequested callbacks=%d", callbacks));
  return readPairResult(std::move(result), log);
}

}  // namespace tavo
