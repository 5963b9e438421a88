// The Configuration Manager: the BTHLE device nodes and their AepId property.

#include <cstring>

#include "base/text.h"
#include "sim/pairing/state.h"
#include "sim/rt/runtime.h"

namespace tavo::sim {

std::vector<uint8_t> aepProperty(const std::string& id) {
  std::u16string w = toUtf16(id);
  w.push_back(0);
  std::vector<uint8_t> bytes;
  for (char16_t u : w) {
    bytes.push_back(uint8_t(u & 0xFF));
    bytes.push_back(uint8_t(u >> 8));
  }
  return bytes;
}

cmNode bthleNode(std::string instanceID, const std::string& aepID, bool present) {
  cmNode n;
  n.instanceID = std::move(instanceID);
  n.present = present;
  n.value = aepProperty(aepID);
  return n;
}

namespace {

constexpr guid aepKeyFormat = G("3b2ce006-5e61-4fde-bab8-9b8aac9b26df");
constexpr uint32_t aepKeyID = 8;

bool isBTHLE(const char16_t* filter) { return filter && asciiLower(toUtf8(filter)) == "bthle"; }

// The multi-string of the node IDs, with its closing empty string.
std::u16string idList(const configManagerScript& cm) {
  std::u16string out;
  for (const cmNode& n : cm.nodes) {
    out += toUtf16(n.instanceID);
    out.push_back(0);
  }
  out.push_back(0);
  return out;
}

}  // namespace

void installConfigManager(pcPtr pc) {
  cmHooks h;
  h.listSize = [pc](uint32_t* length, const char16_t* filter, uint32_t) -> CONFIGRET {
    std::lock_guard lk(pc->mu);
    const configManagerScript& cm = pc->sc.cm;
    if (cm.sizeResult != crSuccess) return cm.sizeResult;
    if (cm.sizeUnwritten) return crSuccess;
    *length = cm.reportedLength ? *cm.reportedLength : isBTHLE(filter) ? uint32_t(idList(cm).size()) : 1;
    return crSuccess;
  };
  h.list = [pc](const char16_t* filter, char16_t* buffer, uint32_t length, uint32_t) -> CONFIGRET {
    std::lock_guard lk(pc->mu);
    configManagerScript& cm = pc->sc.cm;
    if (cm.listResult != crSuccess) return cm.listResult;
    if (cm.growths > 0) {
      // A device appeared between the two calls.
      --cm.growths;
      cm.nodes.push_back(bthleNode("BTHLE\\DEV_NEW" + std::to_string(cm.nodes.size()) + "\\1", "BluetoothLE#new"));
    }
    std::u16string list = isBTHLE(filter) ? idList(cm) : std::u16string(1, u'\0');
    if (list.size() > length) return crBufferSmall;
    std::memcpy(buffer, list.data(), list.size() * sizeof(char16_t));
    return crSuccess;
  };
  h.locate = [pc](DEVINST* node, const char16_t* id, uint32_t flags) -> CONFIGRET {
    *node = 0;
    const std::string want = toUtf8(id);
    pc->note("CM_Locate_DevNodeW " + want);
    std::lock_guard lk(pc->mu);
    const auto& nodes = pc->sc.cm.nodes;
    for (size_t i = 0; i < nodes.size(); ++i) {
      if (asciiLower(nodes[i].instanceID) != asciiLower(want)) continue;
      if (nodes[i].locateResult != crSuccess) return nodes[i].locateResult;
      if (!nodes[i].present && !(flags & cmLocateDevnodePhantom)) return crNoSuchDevnode;
      *node = DEVINST(i + 1);
      return crSuccess;
    }
    return crNoSuchDevnode;
  };
  h.property = [pc](DEVINST node, const devPropKey* key, uint32_t* type, uint8_t* buffer, uint32_t* size,
                    uint32_t) -> CONFIGRET {
    std::lock_guard lk(pc->mu);
    const auto& nodes = pc->sc.cm.nodes;
    if (node == 0 || node > nodes.size()) return crNoSuchDevnode;
    const cmNode& n = nodes[node - 1];
    if (!(key->fmtid == aepKeyFormat && key->pid == aepKeyID)) return crNoSuchValue;
    if (n.propertyResult != crSuccess) return n.propertyResult;
    if (n.reportedSize) {
      // A misreported size: the bytes that fit are written, the claimed size is returned.
      if (!n.value.empty()) std::memcpy(buffer, n.value.data(), std::min<size_t>(n.value.size(), *size));
      *type = n.type;
      *size = *n.reportedSize;
      return crSuccess;
    }
    if (n.value.size() > *size) {
      *size = uint32_t(n.value.size());
      return crBufferSmall;
    }
    if (!n.value.empty()) std::memcpy(buffer, n.value.data(), n.value.size());
    *type = n.type;
    *size = uint32_t(n.value.size());
    return crSuccess;
  };
  setCMHooks(std::move(h));
}

}  // namespace tavo::sim
