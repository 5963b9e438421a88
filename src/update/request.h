#pragma once
// One update as asked for: which module, the image as bytes read and checked once, and how.

#include "ble/device.h"
#include "ota/image.h"

namespace tavo {

struct updateOptions {
  bool verbose = false;  // every OTA frame's bytes in the log ("Подробный BLE-лог")
  bool resume = true;    // a link lost once erasing began is resumed over a new one
  // A success counts only when the module's restart after REBOOT dropped the link.
  bool strictReboot = false;
};

struct updateRequest {
  device target;      // the row of a search, or a device given by its address
  sharedImage image;  // never null in a request that starts
  updateOptions options;
};

}  // namespace tavo
