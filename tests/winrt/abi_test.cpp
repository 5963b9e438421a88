// Every slot, enumeration value and IID the code names, checked against winrt-abi.tsv.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "winrt/idtable.h"
#include "winrt/slots.h"

namespace tavo {
namespace {

struct abiFile {
  std::map<std::pair<std::string, std::string>, int> slots;
  std::map<std::pair<std::string, std::string>, int64_t> enums;
  std::map<std::string, std::string> iids;  // interface -> IID text
  int rows = 0;
};

std::string tsvPath() {
#ifdef _WIN32
  return std::string("Z:") + TAVO_SOURCE_DIR + "/src/winrt/winrt-abi.tsv";  // Wine's view of the Unix root
#else
  return std::string(TAVO_SOURCE_DIR) + "/src/winrt/winrt-abi.tsv";
#endif
}

abiFile readABI() {
  abiFile a;
  std::ifstream in(tsvPath());
  EXPECT_TRUE(in) << tsvPath();
  std::string line;
  std::regex enumLine(R"(^# (\w+) \((i32|u32 flags)\): (.*)$)");
  std::regex value(R"((\w+)=(0x[0-9A-Fa-f]+|\d+))");
  std::regex agile(R"(^# (IAgileObject) = ([0-9a-f-]{36}))");
  bool header = true;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::smatch m;
    if (line.starts_with("#")) {
      if (std::regex_match(line, m, enumLine)) {
        std::string body = m[3];
        std::string name = m[1];
        for (std::sregex_iterator it(body.begin(), body.end(), value), end; it != end; ++it)
          a.enums[{name, (*it)[1]}] = std::stoll((*it)[2], nullptr, 0);
      } else if (std::regex_search(line, m, agile)) {
        a.iids[m[1]] = m[2];
      }
      continue;
    }
    if (header) {
      header = false;
      continue;
    }
    std::vector<std::string> f;
    std::stringstream ss(line);
    for (std::string cell; std::getline(ss, cell, '\t');) f.push_back(cell);
    if (f.size() < 4) continue;
    std::string iface = f[0].substr(0, f[0].find('`'));
    a.slots[{iface, f[3]}] = std::stoi(f[2]);
    a.iids[iface] = f[1].substr(0, 36);
    ++a.rows;
  }
  return a;
}

TEST(ABI, SlotsMatchTheTable) {
  abiFile a = readABI();
  ASSERT_GT(a.rows, 200);
  for (const slotEntry& e : slotTable) {
    auto it = a.slots.find({e.interface, e.method});
    ASSERT_NE(it, a.slots.end()) << e.interface << "." << e.method;
    EXPECT_EQ(e.slot, it->second) << e.interface << "." << e.method;
  }
  EXPECT_EQ(std::size(slotTable), a.slots.size());  // every method of the table has its constant
}

TEST(ABI, EnumValuesMatchTheTable) {
  abiFile a = readABI();
  ASSERT_GT(a.enums.size(), 100u);
  for (const enumEntry& e : enumTable) {
    auto it = a.enums.find({e.enumeration, e.name});
    ASSERT_NE(it, a.enums.end()) << e.enumeration << "." << e.name;
    EXPECT_EQ(e.value, it->second) << e.enumeration << "." << e.name;
  }
  EXPECT_EQ(std::size(enumTable), a.enums.size());
}

TEST(ABI, InterfaceIdentifiersMatchTheTable) {
  abiFile a = readABI();
  for (const iidEntry& e : iidTable) {
    auto it = a.iids.find(e.interface);
    ASSERT_NE(it, a.iids.end()) << e.interface;
    EXPECT_EQ(e.value.String(), it->second) << e.interface;
  }
}

}  // namespace
}  // namespace tavo
