#include "pairing/pnp.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "base/format.h"
#include "base/text.h"
#include "pairing/joined.h"
#include "pairing/multisz.h"
#include "winrt/async.h"
#include "winrt/iid.h"
#include "winrt/platform.h"
#include "winrt/runtime.h"
#include "winrt/slots.h"

namespace tavo {
namespace {

constexpr uint32_t maxListUnits = 1u << 20;
constexpr int listAttempts = 3;
constexpr uint32_t propertyBytes = 8192;
constexpr uint32_t devpropTypeString = 0x12;
constexpr Duration verifyBudget = 12s;
constexpr Duration endpointCap = 3s;

Result<std::u16string> wideZ(const std::string& text) {
  if (text.find('\0') != std::string::npos) return fail("invalid argument: text contains NUL");
  return toUtf16(text);  // c_str() supplies the terminator
}

}  // namespace

Result<std::vector<std::string>> bthleNodes(const std::string& filter) {
  Result<std::u16string> f = wideZ(filter);
  if (!f) return fail(f.error());
  const platformTable& p = platform();
  for (int attempt = 0; attempt < listAttempts; ++attempt) {
    uint32_t length = 0;  // Wine answers success without writing it
    CONFIGRET cr = p.CM_Get_Device_ID_List_SizeW(&length, f->c_str(), cmGetIDListFilterEnumerator);
    if (cr != crSuccess) return failf("CM_Get_Device_ID_List_SizeW: CR=0x%X", cr);
    if (length == 0) return std::vector<std::string>{};
    if (length > maxListUnits) return failf("unexpected device list size %d", length);
    std::vector<char16_t> buffer(length, 0);
    cr = p.CM_Get_Device_ID_ListW(f->c_str(), buffer.data(), length, cmGetIDListFilterEnumerator);
    if (cr == crSuccess) return decodeMultiSZ(buffer);
    if (cr != crBufferSmall) return failf("CM_Get_Device_ID_ListW: CR=0x%X", cr);
  }
  return fail("PnP inventory changed repeatedly");
}

Result<std::string> nodeAepID(const std::string& instanceID) {
  Result<std::u16string> id = wideZ(instanceID);
  if (!id) return fail(id.error());
  const platformTable& p = platform();
  DEVINST node = 0;
  CONFIGRET cr = p.CM_Locate_DevNodeW(&node, id->c_str(), cmLocateDevnodePhantom);
  if (cr != crSuccess) return failf("CM_Locate_DevNodeW: CR=0x%X", cr);
  const devPropKey key{iid::aepIDPropertyFormat, 8};
  uint32_t type = 0;
  uint32_t size = propertyBytes;
  std::vector<uint8_t> buffer(propertyBytes, 0);
  cr = p.CM_Get_DevNode_PropertyW(node, &key, &type, buffer.data(), &size, 0);
  if (cr != crSuccess) return failf("CM_Get_DevNode_PropertyW(AepId): CR=0x%X", cr);
  if (type != devpropTypeString || size % 2 != 0 || size < 2 || size > propertyBytes)
    return failf("AepId invalid property type/size: 0x%X/%d", type, size);
  std::u16string units(size / 2, u'\0');
  std::memcpy(units.data(), buffer.data(), size);
  units.resize(std::find(units.begin(), units.end(), u'\0') - units.begin());
  return toUtf8(units);
}

pairRow verifyCachedEndpoint(const std::string& aepID, Duration limit) {
  pairRow r;
  Result<hstringRef> h = hstring(aepID);
  if (!h) {
    r.err = h.error();
    return r;
  }
  comRef endpoint;
  {
    Result<comRef> statics2 = factory(deviceInformationClass, iid::IDeviceInformationStatics2);
    if (!statics2) {
      r.err = statics2.error();
      return r;
    }
    Result<comRef> e = async<comRef, HSTRING, void*, int32_t>(
        statics2->get(), slot::IDeviceInformationStatics2::CreateFromIdAsyncWithKindAndAdditionalProperties, limit,
        h->get(), nullptr, abi::DeviceInformationKind::AssociationEndpoint);
    if (e) endpoint = std::move(*e);
  }
  if (!endpoint) {
    Result<comRef> statics = factory(deviceInformationClass, iid::IDeviceInformationStatics);
    if (!statics) {
      r.err = statics.error();
      return r;
    }
    Result<comRef> e =
        async<comRef, HSTRING>(statics->get(), slot::IDeviceInformationStatics::CreateFromIdAsync, limit, h->get());
    if (!e) {
      r.err = e.error();
      return r;
    }
    endpoint = std::move(*e);
  }
  if (!endpoint) {
    r.err = makeError("AEP not found");
    return r;
  }
  r = readPairRow(endpoint.get(), "BLE");
  if (r.err) {
    r.isPaired = false;
    return r;
  }
  if (r.row.ID != aepID) {
    r.isPaired = false;
    r.err = makeError("AEP ID mismatch");
  }
  return r;
}

pairRows cachedPairedBLE(const std::vector<pairedDevice>& known, const LogSink& log) {
  std::set<std::string> paired;
  for (const pairedDevice& d : known)
    if (!d.ID.empty() && !d.Unpaired) paired.insert(d.ID);

  Result<std::vector<std::string>> nodes = bthleNodes("BTHLE");
  if (!nodes) return {{}, nodes.error()};
  log(fmt("Windows BLE / PnP: BTHLE devnodes=%d (present and nonpresent)", nodes->size()));
  Clock& c = clock();
  const TimePoint deadline = c.now() + verifyBudget;

  pairRows out;
  std::vector<Error> errs;
  for (const std::string& node : *nodes) {
    if (c.now() > deadline) {
      errs.push_back(makeError("PnP AEP verification time limit"));
      break;
    }
    Result<std::string> aep = nodeAepID(node);
    if (!aep) {
      log(fmt("Windows BLE / PnP: %s; %v", node, aep.error()));
      continue;
    }
    log(fmt("Windows BLE / PnP: %s; AEP=%s", node, *aep));
    if (!asciiLower(*aep).starts_with("bluetoothle#") || paired.contains(*aep)) continue;
    paired.insert(*aep);
    const Duration limit = std::min<Duration>((deadline - c.now()) / 2, endpointCap);
    if (limit <= Duration::zero()) break;
    pairRow r = verifyCachedEndpoint(*aep, limit);
    if (r.err) {
      errs.push_back(errorf("%s: %w", *aep, *r.err));
      log(fmt("Windows BLE / PnP: %s; ERROR=%v", *aep, r.err));
      continue;
    }
    log(fmt("Windows BLE / PnP: %s; ID=%s; IsPaired=%t", r.row.Name, r.row.ID, r.isPaired));
    if (r.isPaired) out.rows.push_back(std::move(r.row));
  }
  log(fmt("Windows BLE / PnP: additional verified pairings=%d", out.rows.size()));
  out.err = joinErrors(errs);
  return out;
}

}  // namespace tavo
