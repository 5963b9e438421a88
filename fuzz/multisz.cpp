// The Configuration Manager's device-ID list. The input is used twice. As a raw buffer of UTF-16
// units, terminated or not, it may only break general properties. As a recipe it describes a
// list of texts, each a run of code points: the target lays them out as Windows writes a
// multi-string (every text ended by a NUL, the list by an empty text), then ends the buffer in
// one of the ways a buffer can end, and the decoded list must be the recipe's texts, converted
// here by an encoder of the target's own.

#include "pairing/multisz.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <string>
#include <vector>

#include "check.h"

namespace {

constexpr char32_t replacement = 0xFFFD;

void putUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | (c >> 18));
    out += char(0x80 | ((c >> 12) & 0x3F));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

enum piece { ascii, bmp, astral, loneHigh, loneLow };

// One text of the recipe: its UTF-16 units and the UTF-8 the decoder must make of them.
struct text {
  std::vector<char16_t> units;
  std::string utf8;
};

text makeText(FuzzedDataProvider& in) {
  text t;
  const int n = in.ConsumeIntegralInRange<int>(1, 12);
  bool afterLoneHigh = false;
  for (int i = 0; i < n; ++i) {
    auto kind = piece(in.ConsumeIntegralInRange<int>(ascii, loneLow));
    // A low surrogate right after a lone high one would make a pair.
    if (kind == loneLow && afterLoneHigh) kind = ascii;
    afterLoneHigh = false;
    switch (kind) {
      case ascii: {
        const auto c = in.ConsumeIntegralInRange<char16_t>(1, 0x7F);
        t.units.push_back(c);
        putUtf8(t.utf8, c);
        break;
      }
      case bmp: {
        // 0x80 to 0xFFFF without the surrogate range: the range above it is shifted past it.
        char32_t c = in.ConsumeIntegralInRange<char32_t>(0x80, 0xFFFF - 0x800);
        if (c >= 0xD800) c += 0x800;
        t.units.push_back(char16_t(c));
        putUtf8(t.utf8, c);
        break;
      }
      case astral: {
        const char32_t c = in.ConsumeIntegralInRange<char32_t>(0x10000, 0x10FFFF);
        t.units.push_back(char16_t(0xD800 + ((c - 0x10000) >> 10)));
        t.units.push_back(char16_t(0xDC00 + ((c - 0x10000) & 0x3FF)));
        putUtf8(t.utf8, c);
        break;
      }
      case loneHigh:
        t.units.push_back(in.ConsumeIntegralInRange<char16_t>(0xD800, 0xDBFF));
        putUtf8(t.utf8, replacement);
        afterLoneHigh = true;
        break;
      case loneLow:
        t.units.push_back(in.ConsumeIntegralInRange<char16_t>(0xDC00, 0xDFFF));
        putUtf8(t.utf8, replacement);
        break;
    }
  }
  return t;
}

enum ending { emptyTextThenAnything, bufferEndsAfterLastText, unterminatedText };

void fromRecipe(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const int count = in.ConsumeIntegralInRange<int>(0, 8);
  const auto end = ending(in.ConsumeIntegralInRange<int>(emptyTextThenAnything, unterminatedText));
  std::vector<char16_t> buffer;
  std::vector<std::string> expected;
  for (int i = 0; i < count; ++i) {
    text t = makeText(in);
    buffer.insert(buffer.end(), t.units.begin(), t.units.end());
    buffer.push_back(0);
    expected.push_back(std::move(t.utf8));
  }
  switch (end) {
    case emptyTextThenAnything: {
      buffer.push_back(0);
      // What lies after the list's end is never read: any units, NULs and texts among them.
      const std::vector<uint8_t> rest = in.ConsumeRemainingBytes<uint8_t>();
      for (size_t i = 0; i + 1 < rest.size(); i += 2) buffer.push_back(char16_t(rest[i] | rest[i + 1] << 8));
      break;
    }
    case bufferEndsAfterLastText: break;
    case unterminatedText: {
      // A text the buffer cuts off before its NUL is not a text of the list.
      const text cut = makeText(in);
      buffer.insert(buffer.end(), cut.units.begin(), cut.units.end());
      break;
    }
  }
  FUZZ_CHECK(tavo::decodeMultiSZ(buffer) == expected);
}

void fromRawBuffer(const uint8_t* data, size_t size) {
  std::vector<char16_t> units(size / 2);
  size_t nuls = 0;
  for (size_t i = 0; i < units.size(); ++i) {
    units[i] = char16_t(data[2 * i] | data[2 * i + 1] << 8);
    nuls += units[i] == 0;
  }
  const auto texts = tavo::decodeMultiSZ(units);
  FUZZ_CHECK(texts.size() <= nuls);
  size_t utf8Bytes = 0;
  for (const auto& t : texts) {
    FUZZ_CHECK(!t.empty() && t.find('\0') == std::string::npos);
    utf8Bytes += t.size();
  }
  // Each unit becomes at most three bytes (a surrogate pair, two units, four).
  FUZZ_CHECK(utf8Bytes <= 3 * units.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fromRawBuffer(data, size);
  fromRecipe(data, size);
  return 0;
}
