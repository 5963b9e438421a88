#include <gtest/gtest.h>

#include <cstdint>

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
      // At the edges of each verb.
      {fmt("%X|%x|%X", -255, 255u, 0xFFFFFFFFFFFFFFFFull), "-FF|ff|FFFFFFFFFFFFFFFF"},
      {fmt("%8X|%02X|%08X", 255u, 0x1234u, 0u), "FF|1234|00000000"},  // a width without '0' pads nothing
      {fmt("%X|% X|% X", bytes, std::vector<uint8_t>{}, std::vector<uint8_t>{0x5A}), "0AFF00||5A"},
      {fmt("%.2f|%.2f|%f|%.1f", 2, 3u, 1.5, 0.75), "2.00|3.00|1.500000|0.8"},
      {fmt("%s|%s|%s|%s", true, 5u, -3, std::chrono::milliseconds(1500)), "true|5|-3|1.5s"},
      {fmt("%v|%w|%v", "plain", makeError("e"), std::optional<Error>{makeError("f")}), "plain|e|f"},
      {fmt("%s", bytes), "%!"},
      {fmt("%t|%d|%d|%X", 1, true, 1.5, "x"), "%!|%!|%!|%!"},
      {fmt("%.2f|%s", "x", 1.5), "%!|%!"},
      {fmt("%q|%d", 1, 2), "%!|2"},  // an unknown verb takes its argument
      {fmt("100%"), "100%!"},
      {fmt("a%%b%%"), "a%b%"},
      {fmt("%d"), "%!"},
      {fmt("%d|%d", int64_t(INT64_MIN), uint64_t(UINT64_MAX)), "-9223372036854775808|18446744073709551615"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(Format, WrapKeepsTheInnerErrorAsCause) {
  Error inner = makeError("тайм-аут Windows BLE (10s)");
  Error outer = errorf("стирание 0x%08X: %w", 0x1000u, inner);
  EXPECT_EQ(outer.text, "стирание 0x00001000: тайм-аут Windows BLE (10s)");
  ASSERT_TRUE(outer.cause);
  EXPECT_EQ(outer.cause->text, inner.text);
  EXPECT_FALSE(errorf("%v", inner).cause);  // %v prints but does not wrap
}

// The code is what a decision reads: a wrap keeps the inner error's, unless it names its own, and
// %v (no wrap) keeps none.
TEST(Format, WrapKeepsTheInnerErrorsCode) {
  const Error lost = makeError(errc::linkLost, "соединение с модулем потеряно");
  struct Case {
    Error e;
    errc code;
    errc causeCode;  // unknown: no cause
  } cases[] = {
      {errorf("запись 0x%08X: %w", 0x10000u, lost), errc::linkLost, errc::linkLost},
      {errorf("a: %w", errorf("b: %w", lost)), errc::linkLost, errc::linkLost},
      {errorf(errc::io, "отчёт: %w", lost), errc::io, errc::linkLost},
      {errorf("%v", lost), errc::unknown, errc::unknown},
      {errorf("%s", lost), errc::unknown, errc::unknown},
      {errorf(errc::timedOut, "без причины"), errc::timedOut, errc::unknown},
      {failf("x: %w", lost).error(), errc::linkLost, errc::linkLost},
      {failf(errc::cancelled, "x: %w", lost).error(), errc::cancelled, errc::linkLost},
      {withCode(lost, errc::unreachable), errc::unreachable, errc::unknown},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.e.code, c.code) << c.e.text;
    EXPECT_EQ(c.e.cause ? c.e.cause->code : errc::unknown, c.causeCode) << c.e.text;
  }
}

TEST(Format, DurationTextForm) {
  using namespace std::chrono;
  struct Case {
    nanoseconds d;
    const char* want;
  } cases[] = {
      {seconds(20), "20s"},
      {seconds(3), "3s"},
      {milliseconds(1500), "1.5s"},
      {milliseconds(500), "500ms"},
      {seconds(65), "1m5s"},
      {seconds(3600), "1h0m0s"},
      {nanoseconds(0), "0s"},
      {microseconds(1500), "1.5ms"},
      {nanoseconds(12), "12ns"},
      {milliseconds(35000), "35s"},
      // Where one form gives way to the next, and fractions trimmed of their zeros.
      {nanoseconds(999), "999ns"},
      {nanoseconds(1000), "1\xC2\xB5s"},
      {nanoseconds(1500), "1.5\xC2\xB5s"},
      {nanoseconds(999999), "999.999\xC2\xB5s"},
      {milliseconds(1), "1ms"},
      {nanoseconds(999999999), "999.999999ms"},
      {seconds(1), "1s"},
      {milliseconds(1250), "1.25s"},
      {nanoseconds(1000000001), "1.000000001s"},
      {seconds(59), "59s"},
      {seconds(60), "1m0s"},
      {seconds(3599), "59m59s"},
      {seconds(3601), "1h0m1s"},
      {milliseconds(3600001), "1h0m0.001s"},
      {seconds(90061), "25h1m1s"},
      {milliseconds(-1500), "-1.5s"},
      {microseconds(-20), "-20\xC2\xB5s"},
  };
  for (const auto& c : cases) EXPECT_EQ(durationText(c.d), c.want) << c.d.count();
}

}  // namespace
}  // namespace tavo
