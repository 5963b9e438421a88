#include "pairing/list.h"

#include <algorithm>
#include <map>

namespace tavo {

std::vector<pairedDevice> normalizePaired(const std::vector<pairedDevice>& list) {
  std::vector<pairedDevice> out;
  std::map<std::string, size_t> at;
  for (const pairedDevice& d : list) {
    if (d.ID.empty()) continue;
    auto [it, added] = at.try_emplace(d.ID, out.size());
    if (added) {
      out.push_back(d);
      continue;
    }
    pairedDevice& old = out[it->second];
    if (old.Unpaired && !d.Unpaired) {
      std::string keptName = d.Name.empty() ? old.Name : d.Name;
      old = d;
      old.Name = std::move(keptName);
    } else if (old.Name.empty() && !d.Name.empty()) {
      old.Name = d.Name;
    }
  }
  std::sort(out.begin(), out.end(), [](const pairedDevice& a, const pairedDevice& b) {
    if (a.Unpaired != b.Unpaired) return !a.Unpaired;
    if (a.Name.empty() != b.Name.empty()) return !a.Name.empty();
    if (a.Name == b.Name) return a.ID < b.ID;
    return a.Name < b.Name;
  });
  return out;
}

pairListPrep preparePairList(const pairBaseline& baseline, const std::vector<pairedDevice>& list, bool initial,
                             bool complete, const std::string& keepID) {
  pairListPrep r;
  r.list = normalizePaired(list);
  if (!initial) {
    r.baseline = baseline;
  } else if (complete) {
    r.baseline.emplace();
    for (const pairedDevice& d : r.list)
      if (!d.Unpaired) r.baseline->insert(d.ID);
  }

  if (!keepID.empty()) {
    for (size_t i = 0; i < r.list.size(); ++i)
      if (r.list[i].ID == keepID) {
        r.index = int(i);
        break;
      }
    return r;
  }
  if (initial || !complete || !baseline) return r;
  int found = -1, count = 0;
  for (size_t i = 0; i < r.list.size(); ++i) {
    const pairedDevice& d = r.list[i];
    if (d.Unpaired || baseline->contains(d.ID)) continue;
    if (count++ == 0) found = int(i);
  }
  if (count == 1) r.index = found;
  return r;
}

}  // namespace tavo
