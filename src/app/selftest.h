#pragma once
// The built-in self-test, run at every start and alone with --self-test: the event-handler
// identifiers the link derives, then the OTA frames and the checksum.

namespace tavo {

bool selfTest();

}  // namespace tavo
