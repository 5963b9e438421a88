#pragma once
// What the components saw in one run of the program, for the test that reads it afterwards: who
// activated which class, who called which Configuration Manager function, what went wrong in the
// components themselves, and what the ledger still holds.
//
//   activated 4 Windows.Devices.Enumeration.DeviceInformation by combase.dll
//   called 2 CM_Get_Device_ID_List_SizeW by SORNVAL_OTA.exe
//   error: ...
//   leaked 1 object: Windows.Devices.Bluetooth.BluetoothLEDevice
//
// Nothing but the first two kinds of line when the program gave everything back.

#include <string>
#include <string_view>

namespace tavo::world {

void noteActivation(std::string_view runtimeClass, const void* caller);
void noteCall(std::string_view function, const void* caller);
void noteError(std::string text);

std::string reportText();
// Replaces the file with the report; false when it cannot be written.
bool writeReport(const std::u16string& path);

}  // namespace tavo::world
