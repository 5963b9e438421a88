#include "sim/rt/ledger.h"

#include <map>
#include <mutex>
#include <vector>

namespace tavo::sim {
namespace {

struct book {
  std::mutex mu;
  std::map<std::pair<kind, const void*>, std::string> live;
  std::map<const void*, uint64_t> owners;  // of live objects
  std::vector<std::string> misuse;
};

book& theBook() {
  static auto* b = new book();  // fakes may die on platform threads after statics
  return *b;
}

const char* kindName(kind k, bool plural) {
  switch (k) {
    case kind::object: return plural ? "objects" : "object";
    case kind::hstring: return plural ? "HSTRINGs" : "HSTRING";
    case kind::taskMem: return plural ? "CoTaskMem blocks" : "CoTaskMem block";
    case kind::apartment: return plural ? "apartments" : "apartment";
    case kind::timerPeriod: return plural ? "timer periods" : "timer period";
  }
  return "?";
}

}  // namespace

void ledgerAdd(kind k, const void* p, std::string what) {
  book& b = theBook();
  std::lock_guard lk(b.mu);
  b.live[{k, p}] = std::move(what);
}

bool ledgerRemove(kind k, const void* p) {
  book& b = theBook();
  std::lock_guard lk(b.mu);
  if (b.live.erase({k, p})) {
    if (k == kind::object) b.owners.erase(p);
    return true;
  }
  b.misuse.push_back(std::string(kindName(k, false)) + " freed but not live");
  return false;
}

bool ledgerHas(kind k, const void* p) {
  book& b = theBook();
  std::lock_guard lk(b.mu);
  return b.live.count({k, p}) != 0;
}

int ledgerCount(kind k) {
  book& b = theBook();
  std::lock_guard lk(b.mu);
  int n = 0;
  for (auto& [key, what] : b.live) n += key.first == k;
  return n;
}

std::vector<const void*> ledgerEntries(kind k) {
  book& b = theBook();
  std::lock_guard lk(b.mu);
  std::vector<const void*> out;
  for (auto& [key, what] : b.live)
    if (key.first == k) out.push_back(key.second);
  return out;
}

std::string ledgerNames(kind k) {
  book& b = theBook();
  std::lock_guard lk(b.mu);
  std::string names;
  for (auto& [key, what] : b.live) {
    if (key.first != k) continue;
    if (!names.empty()) names += ", ";
    names += what;
  }
  return names;
}

void ledgerNote(std::string misuse) {
  book& b = theBook();
  std::lock_guard lk(b.mu);
  b.misuse.push_back(std::move(misuse));
}

void ledgerOwn(const void* object, uint64_t owner) {
  book& b = theBook();
  std::lock_guard lk(b.mu);
  if (b.live.count({kind::object, object})) b.owners[object] = owner;
}

std::string ledgerReportOf(uint64_t owner) {
  book& b = theBook();
  std::lock_guard lk(b.mu);
  int n = 0;
  std::string names;
  for (auto& [object, who] : b.owners) {
    if (who != owner) continue;
    if (n++) names += ", ";
    names += b.live[{kind::object, object}];
  }
  return n ? "leaked " + std::to_string(n) + " " + kindName(kind::object, n != 1) + ": " + names : "";
}

std::string ledgerReport() {
  book& b = theBook();
  std::lock_guard lk(b.mu);
  std::string out;
  for (kind k : {kind::object, kind::hstring, kind::taskMem, kind::apartment, kind::timerPeriod}) {
    int n = 0;
    std::string names;
    for (auto& [key, what] : b.live) {
      if (key.first != k) continue;
      if (n++) names += ", ";
      names += what;
    }
    if (!n) continue;
    if (!out.empty()) out += '\n';
    out += "leaked " + std::to_string(n) + " " + kindName(k, n != 1) + ": " + names;
  }
  for (auto& m : b.misuse) {
    if (!out.empty()) out += '\n';
    out += "misuse: " + m;
  }
  return out;
}

void ledgerClear() {
  book& b = theBook();
  std::lock_guard lk(b.mu);
  b.live.clear();
  b.owners.clear();
  b.misuse.clear();
}

}  // namespace tavo::sim
