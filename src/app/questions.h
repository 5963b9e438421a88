#pragma once
// The questions the program asks before it touches a module, as values: what is asked and about
// what. Their texts are made here; the window shows them in a Yes/No box, the command line on the
// terminal, and a front end that answers from its options tells them apart by their kind.

#include <cstdint>
#include <string>
#include <vector>

#include "ble/device.h"

namespace tavo {

struct scannerSession;

enum class questionKind : uint8_t {
  otherMAC,     // the target's MAC differs from the scanner step 1 confirmed
  startUpdate,  // the last confirmation before one module is updated
  otherMACs,    // a station: some of the addresses given differ from step 1's
  startList,    // a station: the units listed are about to be updated
  startCount,   // a station: `count` units are to be updated as they are found
  backToSX00,   // the scanner of step 1 was not found: back to SX00 for another scan of its barcode
};

struct question {
  questionKind kind = questionKind::startUpdate;
  device target;              // otherMAC, startUpdate
  uint64_t expected = 0;      // otherMAC, otherMACs: the address step 1 confirmed
  std::string file;           // startUpdate: the file's base name; startList, startCount: as given
  uint64_t size = 0;          // startUpdate, startList, startCount
  std::string version;        // startUpdate: recorded at step 2
  std::vector<device> units;  // otherMACs (those that differ), startList
  int count = 0;              // startCount
  int waitSeconds = 0;        // startCount
};

std::string questionText(const question& q);

// Asks the operator (UI thread): through the front end's own answer where it gives one, else in a
// Yes/No box with No as the default. True for Yes. Observers are told the question and the answer.
bool ask(scannerSession& s, const question& q);

}  // namespace tavo
