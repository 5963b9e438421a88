// The generated ABI constants against winrt-abi.tsv read afresh, and the derived event-handler
// IIDs against the instance IIDs the table records.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <span>
#include <sstream>
#include <string>

#include "winrt/abi_table.h"
#include "winrt/iid.h"

namespace tavo {
namespace {

// Reads the ABI table into maps and holds the compiled-in constants against them. Every test calls
// readABI for its own copy, so no state is shared and the tests may run in any order. The lookups
// run from the generated rows to the table, and a comparison of counts covers the other direction,
// so an entry present only in the table is noticed too. The last test checks computed values
// instead: event-handler IIDs derived from type signatures.
struct tableRow {
  int slot;
  std::string iid;
};

struct abiFile {
  std::map<std::pair<std::string, std::string>, tableRow> methods;  // (interface, method)
  std::map<std::string, std::pair<int, int>> slots;                 // interface -> lowest and highest slot
  // Keyed by (enumeration, value name). 64 bits hold both the i32 and the u32 flag values, so
  // 0x80000000 stays positive.
  std::map<std::pair<std::string, std::string>, int64_t> enums;
  std::map<std::string, std::string> identifiers;  // IAgileObject, TypedEventHandler<...> -> IID text
  // Counts data rows, also one whose key repeats and overwrites its entry in methods.
  int rows = 0;
};

std::string tsvPath() {
#ifdef _WIN32
  return std::string("Z:") + TAVO_SOURCE_DIR + "/src/winrt/winrt-abi.tsv";  // Wine's view of the Unix root
#else
  return std::string(TAVO_SOURCE_DIR) + "/src/winrt/winrt-abi.tsv";
#endif
}

// Lines starting with # carry enumerations and identifiers, the others tab-separated method rows.
// Failures here are EXPECTs, which don't stop the caller: a file that can't be opened yields empty
// maps, and the tests' own size checks and lookups must catch that.
abiFile readABI() {
  abiFile a;
  std::ifstream in(tsvPath(), std::ios::binary);
  EXPECT_TRUE(in) << tsvPath();
  std::string line;
  const std::regex enumLine(R"(^# (\w+) \((i32|u32 flags)\): (.*)$)");
  // The hexadecimal alternative has to come first: otherwise 0x10 would match as the plain number
  // 0.
  const std::regex value(R"((\w+)=(0x[0-9A-Fa-f]+|\d+))");
  const std::regex identifier(R"(^# (I\w+|TypedEventHandler<[^>]*>) = ([0-9a-f-]{36}))");
  bool header = true;
  while (std::getline(in, line)) {
    // The dot in enumLine doesn't match a carriage return, so a CRLF line left as it is would not
    // be recognised.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::smatch m;
    if (line.starts_with("#")) {
      if (std::regex_match(line, m, enumLine)) {
        // The iterator below points into body, so it must be a named string that outlives the
        // loop.
        const std::string body = m[3], name = m[1];
        // Base 0 lets the prefix decide: 0x10 is read as 16, 10 as ten.
        for (std::sregex_iterator it(body.begin(), body.end(), value), end; it != end; ++it)
          a.enums[{name, (*it)[1]}] = std::stoll((*it)[2], nullptr, 0);
      } else if (std::regex_search(line, m, identifier)) {
        a.identifiers[m[1]] = m[2];
      }
      continue;
    }
    if (line.empty()) continue;
    // The first line that is neither empty nor a # line holds the column titles.
    if (header) {
      header = false;
      continue;
    }
    std::vector<std::string> f;
    std::stringstream ss(line);
    for (std::string cell; std::getline(ss, cell, '\t');) f.push_back(cell);
    EXPECT_EQ(f.size(), 6u) << line;
    // Cells up to f[3] are read below; a shorter row has already failed the check above and is
    // left out of the count.
    if (f.size() < 4) continue;
    const int slot = std::stoi(f[2]);
    // An IID's text is 36 characters; whatever follows it in the cell is dropped.
    a.methods[{f[0], f[3]}] = {slot, f[1].substr(0, 36)};
    // A new interface starts with this slot as both lowest and highest; later rows widen the
    // range, in whatever order they come.
    auto [it, fresh] = a.slots.try_emplace(f[0], slot, slot);
    it->second = {std::min(it->second.first, slot), std::max(it->second.second, slot)};
    ++a.rows;
  }
  return a;
}

TEST(ABI, EveryRowHasItsGeneratedSlotAndIID) {
  const abiFile a = readABI();
  ASSERT_GT(a.rows, 240);
  EXPECT_EQ(std::size(abi::methodRows), size_t(a.rows));  // and no row twice
  for (const abi::methodRow& r : abi::methodRows) {
    auto it = a.methods.find({r.interface, r.method});
    ASSERT_NE(it, a.methods.end()) << r.interface << "." << r.method;
    EXPECT_EQ(r.slot, it->second.slot) << r.interface << "." << r.method;
    EXPECT_EQ(r.iid.String(), it->second.iid) << r.interface << "." << r.method;
  }
}

TEST(ABI, FunctionTablesEndAtTheLastSlotAndHaveNoHoles) {
  const abiFile a = readABI();
  std::map<std::string, int> rows;
  for (const auto& [key, row] : a.methods) ++rows[key.first];
  for (const abi::methodRow& r : abi::methodRows) {
    const auto [low, high] = a.slots.at(r.interface);
    // Slots count from 0, so the size is the highest plus one. With slots 6 to 8 the size is 9,
    // and 9 - 6 = 3 rows must exist.
    EXPECT_EQ(r.size, high + 1) << r.interface;
    EXPECT_EQ(r.first, low) << r.interface;
    EXPECT_EQ(r.size - r.first, rows[r.interface]) << r.interface;
  }
  // What each interface derives from decides where its own methods start.
  EXPECT_EQ(itf::IGattSession::first, 6);
  EXPECT_TRUE(itf::IGattSession::inspectable);
  // IUnknown fills slots 0 to 2 and IInspectable 3 to 5, hence 3 here and 6 above.
  EXPECT_EQ(itf::IBufferByteAccess::first, 3);
  EXPECT_FALSE(itf::IBufferByteAccess::inspectable);
  EXPECT_EQ(itf::ITypedEventHandler::first, 3);
  EXPECT_FALSE(itf::ITypedEventHandler::inspectable);
}

TEST(ABI, EnumerationValuesAreTheTables) {
  const abiFile a = readABI();
  ASSERT_GT(a.enums.size(), 100u);
  EXPECT_EQ(std::size(abi::enumRows), a.enums.size());
  for (const abi::enumRow& e : abi::enumRows) {
    auto it = a.enums.find({e.enumeration, e.name});
    ASSERT_NE(it, a.enums.end()) << e.enumeration << "." << e.name;
    EXPECT_EQ(e.value, it->second) << e.enumeration << "." << e.name;
  }
}

TEST(ABI, IdentifiersOutsideTheRowsAreTheTables) {
  const abiFile a = readABI();
  // Counts matches over both lists; equality with the table's count shows that no recorded
  // identifier lacks a constant.
  size_t recorded = 0;
  for (const auto& list : {std::span<const abi::identifierRow>(abi::otherIdentifiers),
                           std::span<const abi::identifierRow>(abi::instanceIdentifiers)}) {
    for (const abi::identifierRow& r : list) {
      auto it = a.identifiers.find(r.name);
      ASSERT_NE(it, a.identifiers.end()) << r.name;
      EXPECT_EQ(r.iid.String(), it->second) << r.name;
      ++recorded;
    }
  }
  EXPECT_EQ(recorded, a.identifiers.size());
  EXPECT_EQ(iid::IAgileObject.String(), a.identifiers.at("IAgileObject"));
}

// The handler IIDs the program derives are the ones the table records for the same instances.
TEST(ABI, DerivedEventHandlerIIDsAreTheTables) {
  const abiFile a = readABI();
  const EventIIDs& e = eventIIDs();
  // In WinRT type signatures this stands for a plain object argument. The last two cases need it,
  // as they derive their IIDs here and not through eventIIDs.
  const std::string inspectable = "cinterface(IInspectable)";
  const std::string watcher = classSignature("Windows.Devices.Enumeration.DeviceWatcher", iid::IDeviceWatcher);
  const std::string device = classSignature("Windows.Devices.Bluetooth.BluetoothLEDevice", iid::IBluetoothLEDevice);
  const struct {
    const char* instance;
    guid derived;
  } cases[] = {
      {"TypedEventHandler<DeviceInformationCustomPairing,DevicePairingRequestedEventArgs>", e.pairingRequestedIID},
      {"TypedEventHandler<DeviceWatcher,DeviceInformation>", e.watcherAddedIID},
      {"TypedEventHandler<DeviceWatcher,DeviceInformationUpdate>", e.watcherUpdatedIID},
      {"TypedEventHandler<BluetoothLEAdvertisementWatcher,BluetoothLEAdvertisementReceivedEventArgs>",
       e.watcherReceivedIID},
      {"TypedEventHandler<BluetoothLEAdvertisementWatcher,BluetoothLEAdvertisementWatcherStoppedEventArgs>",
       e.watcherStoppedIID},
      {"TypedEventHandler<GattCharacteristic,GattValueChangedEventArgs>", e.valueChangedIID},
      {"TypedEventHandler<GattSession,GattSessionStatusChangedEventArgs>", e.sessionStatusIID},
      {"TypedEventHandler<DeviceWatcher,IInspectable>", eventIID(watcher, inspectable)},
      {"TypedEventHandler<BluetoothLEDevice,IInspectable>", eventIID(device, inspectable)},
  };
  for (const auto& c : cases) {
    auto it = a.identifiers.find(c.instance);
    ASSERT_NE(it, a.identifiers.end()) << c.instance;
    EXPECT_EQ(c.derived.String(), it->second) << c.instance;
  }
}

}  // namespace
}  // namespace tavo
