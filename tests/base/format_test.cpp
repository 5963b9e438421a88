#include <gtest/gtest.h>

#include "base/format.h"

namespace tavo {
namespace {

TEST(Format, VerbsPrintAsTheTextsNeed) {
  const std::vector<uint8_t> bytes{0x0A, 0xFF, 0x00};
  struct Case {
    std::string got, want;
  } cases[] = {
      {fmt("%s|%d|%d", "ab", -5, 7u), "ab|-5|7"},
      {fmt("0x%08X", 0xABCu), "0x00000ABC"},
      {fmt("%X|%02X", 255, 7), "FF|07"},
      {fmt("%x", bytes), "0aff00"},
      {fmt("% X", bytes), "0A FF 00"},
      {fmt("%t %t", true, false), "true false"},
      {fmt("%.2f", 1536 / 1024.0), "1.50"},
      {fmt("%d%%", 42), "42%"},
      {fmt("%v", std::optional<Error>{}), "<nil>"},
      {fmt("%v", makeError("boom")), "boom"},
      {fmt("(%s)", std::chrono::seconds(20)), "(20s)"},
      {fmt("%d", "x"), "%!"},
      {fmt("%d %d", 1), "1 %!"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(Format, WrapKeepsTheInnerErrorAsCause) {
  Error inner = makeError("тайм-аут Windows BLE (10s)");
  Error outer = errorf("стирание 0x%08X: %w", 0x1000u, inner);
  EXPECT_EQ(outer.text, "стирание 0x00001000: тайм-аут Windows BLE (10s)");
  ASSERT_TRUE(outer.cause);
  EXPECT_EQ(outer.cause->text, inner.text);
  EXPECT_TRUE(outer.has(inner.text));
  EXPECT_FALSE(errorf("%v", inner).cause);  // %v prints but does not wrap
}

TEST(Format, DurationTextForm) {
  using namespace std::chrono;
  struct Case {
    nanoseconds d;
    const char* want;
  } cases[] = {
      {seconds(20), "20s"},         {seconds(3), "3s"},
      {milliseconds(1500), "1.5s"}, {milliseconds(500), "500ms"},
      {seconds(65), "1m5s"},        {seconds(3600), "1h0m0s"},
      {nanoseconds(0), "0s"},       {microseconds(1500), "1.5ms"},
      {nanoseconds(12), "12ns"},    {milliseconds(35000), "35s"},
  };
  for (const auto& c : cases) EXPECT_EQ(durationText(c.d), c.want) << c.d.count();
}

}  // namespace
}  // namespace tavo
