#pragma once
// The ledger of the simulated platform: every live fake object, HSTRING, CoTaskMem block,
// initialised apartment and raised timer period, so that each test can check that nothing leaked,
// and every misuse (a string or block freed twice or never allocated).

#include <cstdint>
#include <string>
#include <vector>

namespace tavo::sim {

enum class kind { object, hstring, taskMem, apartment, timerPeriod };

void ledgerAdd(kind k, const void* p, std::string what);
// False (and a misuse noted) when p is not live in the ledger.
bool ledgerRemove(kind k, const void* p);
bool ledgerHas(kind k, const void* p);
int ledgerCount(kind k);
// The live entries of one kind (a host checks them against the system that holds them).
std::vector<const void*> ledgerEntries(kind k);
// What the live entries of one kind are, joined by ", " ("" when none).
std::string ledgerNames(kind k);
void ledgerNote(std::string misuse);
// Marks a live object as one device's (the address it was made for): a run of several devices
// tells each one's leftovers apart.
void ledgerOwn(const void* object, uint64_t owner);
// The live objects of one owner, as ledgerReport words them ("" when none).
std::string ledgerReportOf(uint64_t owner);

// "" when nothing is live and nothing was misused; otherwise one line per kind, e.g.
// "leaked 2 objects: Windows.Storage.Streams.Buffer, fakeAsync" or "misuse: ...".
std::string ledgerReport();
// Forgets everything (the start of a test).
void ledgerClear();

}  // namespace tavo::sim
