#include "prep/preparation.h"

#include "base/text.h"

namespace tavo {

std::string preparation::nextCode() const {
  if (!hasVersion()) return "";
  if (!(closed && unpaired)) return "SX0F";
  if (!hid) return "SX00";
  return "";
}

bool preparation::ready() const { return hasVersion() && closed && unpaired && hid; }

bool preparation::confirmPair(std::string_view id) {
  if (id.empty()) return false;
  *this = preparation{};
  paired = true;
  targetID = std::string(id);
  return true;
}

void preparation::dropVersion() {
  version.clear();
  closed = unpaired = hid = false;
}

bool preparation::record(std::string_view text) {
  if (closed) return false;
  dropVersion();
  if (!paired || targetID.empty() || !validVersion(text)) return false;
  version = std::string(trimSpace(text));
  return true;
}

void preparation::edit(std::string_view text) {
  if (closed) return;
  if (trimSpace(text) != version) dropVersion();
}

bool preparation::confirmClose() {
  if (!hasVersion()) return false;
  closed = true;
  return true;
}

bool preparation::confirmUnpaired() {
  if (!hasVersion() || !closed) return false;
  unpaired = true;
  return true;
}

bool preparation::confirmHID() {
  if (!hasVersion() || !closed || !unpaired) return false;
  hid = true;
  return true;
}

bool preparation::retryHID() {
  if (!ready()) return false;
  hid = false;
  return true;
}

bool hasNonLatin(std::string_view text) {
  // Any byte outside 0x20..0x7E belongs to a character outside printable ASCII (or to an
  // invalid sequence), so a byte scan decides the same as a code-point scan.
  for (unsigned char c : trimSpace(text))
    if (c < 0x20 || c > 0x7E) return true;
  return false;
}

bool validVersion(std::string_view text) {
  std::string_view t = trimSpace(text);
  if (t.empty() || hasNonLatin(t)) return false;
  std::string lower = asciiLower(t);
  return lower != "sx32" && lower != "sx0f" && lower != "sx00";
}

std::string versionStatusText(const preparation& p, std::string_view fieldText) {
  if (!p.version.empty()) return "Версия зафиксирована";
  if (!p.paired) return "Ожидается выбор сканера (шаг 1)";
  if (hasNonLatin(fieldText)) return "Нужна латиница. Пересканируйте SX32.";
  return "Ожидается ответ SX32 (EN)";
}

}  // namespace tavo
