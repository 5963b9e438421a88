#include "pairing/status.h"

#include "base/format.h"

namespace tavo {

std::string pairStatusText(int32_t status) {
  static const char* const names[] = {
      "Paired",
      "NotReadyToPair",
      "NotPaired",
      "AlreadyPaired",
      "ConnectionRejected",
      "TooManyConnections",
      "HardwareFailure",
      "AuthenticationTimeout",
      "AuthenticationNotAllowed",
      "AuthenticationFailure",
      "NoSupportedProfiles",
      "ProtectionLevelCouldNotBeMet",
      "AccessDenied",
      "InvalidCeremonyData",
      "PairingCanceled",
      "OperationAlreadyInProgress",
      "RequiredHandlerNotRegistered",
      "RejectedByHandler",
      "RemoteDeviceHasAssociation",
      "Failed",
  };
  if (status >= 0 && status < int32_t(std::size(names))) return fmt("%s (%d)", names[status], status);
  return fmt("Unknown (%d)", status);
}

std::string unpairStatusText(int32_t status) {
  static const char* const texts[] = {
      "Unpaired (0)", "AlreadyUnpaired (1)", "OperationAlreadyInProgress (2)", "AccessDenied (3)", "Failed (4)",
  };
  if (status >= 0 && status < int32_t(std::size(texts))) return texts[status];
  return fmt("Unknown (%d)", status);
}

}  // namespace tavo
