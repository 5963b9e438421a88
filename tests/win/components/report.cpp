#include "report.h"

#include <windows.h>

#include <map>
#include <mutex>
#include <vector>

#include "base/format.h"
#include "sim/rt/ledger.h"
#include "system.h"

namespace tavo::world {
namespace {

struct notes {
  std::mutex mu;
  std::map<std::pair<std::string, std::string>, int> activations, calls;
  std::vector<std::string> errors;
};
notes& book() {
  static auto* n = new notes();  // written to while the process ends
  return *n;
}

void count(std::map<std::pair<std::string, std::string>, int>& m, std::string_view what, const void* caller) {
  const std::string by = moduleOf(caller);
  std::lock_guard lk(book().mu);
  ++m[{std::string(what), by}];
}

}  // namespace

void noteActivation(std::string_view runtimeClass, const void* caller) {
  count(book().activations, runtimeClass, caller);
}
void noteCall(std::string_view function, const void* caller) { count(book().calls, function, caller); }
void noteError(std::string text) {
  std::lock_guard lk(book().mu);
  book().errors.push_back(std::move(text));
}

std::string reportText() {
  std::string out;
  {
    std::lock_guard lk(book().mu);
    for (const auto& [key, n] : book().activations) out += fmt("activated %d %s by %s\n", n, key.first, key.second);
    for (const auto& [key, n] : book().calls) out += fmt("called %d %s by %s\n", n, key.first, key.second);
    for (const std::string& e : book().errors) out += "error: " + e + "\n";
  }
  sweepStrings();
  if (std::string left = sim::ledgerReport(); !left.empty()) out += left + "\n";
  return out;
}

bool writeReport(const std::u16string& path) {
  const std::string text = reportText();
  HANDLE f = CreateFileW(reinterpret_cast<const wchar_t*>(path.c_str()), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool done = WriteFile(f, text.data(), DWORD(text.size()), &written, nullptr) && written == text.size();
  CloseHandle(f);
  return done;
}

}  // namespace tavo::world
