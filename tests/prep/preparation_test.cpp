#include <gtest/gtest.h>

#include <random>
#include <string>

#include "prep/preparation.h"

namespace tavo {
namespace {

// Each step holds only on top of the previous ones.
void expectOrdered(const preparation& p) {
  EXPECT_TRUE(p.version.empty() || (p.paired && !p.targetID.empty()));
  EXPECT_TRUE(!p.closed || !p.version.empty());
  EXPECT_TRUE(!p.unpaired || p.closed);
  EXPECT_TRUE(!p.hid || p.unpaired);
  EXPECT_TRUE(!p.paired || !p.targetID.empty());
}

TEST(Preparation, WholeRoadAndCodes) {
  preparation p;
  EXPECT_EQ(p.nextCode(), "");
  EXPECT_FALSE(p.ready());

  ASSERT_TRUE(p.confirmPair("BluetoothLE#dev1"));
  EXPECT_EQ(p.nextCode(), "");
  ASSERT_TRUE(p.record("  1.2.3 \t"));
  EXPECT_EQ(p.version, "1.2.3");
  EXPECT_EQ(p.nextCode(), "SX0F");
  ASSERT_TRUE(p.confirmClose());
  EXPECT_EQ(p.nextCode(), "SX0F");  // still SX0F until Windows confirms the unpair
  ASSERT_TRUE(p.confirmUnpaired());
  EXPECT_EQ(p.nextCode(), "SX00");
  EXPECT_FALSE(p.ready());
  ASSERT_TRUE(p.confirmHID());
  EXPECT_TRUE(p.ready());
  EXPECT_EQ(p.nextCode(), "");

  ASSERT_TRUE(p.retryHID());
  EXPECT_FALSE(p.hid);
  EXPECT_TRUE(p.unpaired);
  EXPECT_EQ(p.version, "1.2.3");
  EXPECT_EQ(p.nextCode(), "SX00");
  EXPECT_FALSE(p.retryHID());
}

TEST(Preparation, StepsRefuseOutOfOrder) {
  preparation p;
  EXPECT_FALSE(p.confirmPair(""));
  EXPECT_FALSE(p.record("1.0"));
  EXPECT_FALSE(p.confirmClose());
  EXPECT_FALSE(p.confirmUnpaired());
  EXPECT_FALSE(p.confirmHID());
  EXPECT_EQ(p, preparation{});

  p.confirmPair("id");
  EXPECT_FALSE(p.confirmClose());
  EXPECT_FALSE(p.confirmUnpaired());
  p.record("1.0");
  EXPECT_FALSE(p.confirmUnpaired());
  EXPECT_FALSE(p.confirmHID());
  p.confirmClose();
  EXPECT_FALSE(p.confirmHID());  // Windows has not confirmed the unpair
}

TEST(Preparation, ConfirmPairStartsOver) {
  preparation p;
  p.confirmPair("a");
  p.record("1.0");
  p.confirmClose();
  p.confirmUnpaired();
  p.confirmHID();
  EXPECT_FALSE(p.confirmPair(""));
  EXPECT_TRUE(p.ready());
  ASSERT_TRUE(p.confirmPair("b"));
  EXPECT_EQ(p, (preparation{.paired = true, .targetID = "b"}));
}

TEST(Preparation, RefusedRecordDropsEarlierVersion) {
  preparation p;
  p.confirmPair("a");
  p.record("1.0");
  EXPECT_FALSE(p.record("SX0F"));
  EXPECT_EQ(p.version, "");
  EXPECT_EQ(p.nextCode(), "");
}

TEST(Preparation, ClosedFreezesVersion) {
  preparation p;
  p.confirmPair("a");
  p.record("1.0");
  p.confirmClose();
  preparation before = p;
  EXPECT_FALSE(p.record("2.0"));
  p.edit("2.0");
  p.edit("");
  EXPECT_EQ(p, before);
}

TEST(Preparation, EditDropsVersionOnlyWhenTextDiffers) {
  preparation p;
  p.confirmPair("a");
  p.record("1.0");
  p.edit(" 1.0  ");
  EXPECT_EQ(p.version, "1.0");
  p.edit("1.0x");
  EXPECT_EQ(p.version, "");
  EXPECT_EQ(p.nextCode(), "");
}

// Any sequence of operations keeps the steps in order.
TEST(Preparation, RandomSequencesKeepOrder) {
  std::mt19937 rng(7);
  const char* texts[] = {"1.0", " 2.1 ", "", "SX00", "в1", "\xff"};
  for (int run = 0; run < 200; ++run) {
    preparation p;
    for (int step = 0; step < 30; ++step) {
      const char* t = texts[rng() % std::size(texts)];
      switch (rng() % 8) {
        case 0: p.confirmPair(rng() % 4 ? "id" : ""); break;
        case 1: p.record(t); break;
        case 2: p.edit(t); break;
        case 3: p.confirmClose(); break;
        case 4: p.confirmUnpaired(); break;
        case 5: p.confirmHID(); break;
        case 6: p.retryHID(); break;
        case 7: p = preparation{}; break;
      }
      expectOrdered(p);
      if (HasFailure()) return;
    }
  }
}

TEST(ValidVersion, Cases) {
  struct {
    std::string text;
    bool ok;
  } cases[] = {
      {"1.2.3", true},
      {"  V1.0 build 7 \t", true},
      {"\u00A01.0\u3000", true},  // Unicode white space is trimmed
      {"SX32A", true},
      {std::string(5000, '7'), true},
      {"~!", true},
      {"", false},
      {" \t ", false},
      {"sx0f", false},
      {" Sx32 ", false},
      {"SX00", false},
      {"1.0\u00A0beta", false},  // inner non-ASCII space
      {"a\tb", false},
      {"версия", false},
      {"1.\xff", false},
      {"1.\x7f", false},
  };
  for (auto& c : cases) EXPECT_EQ(validVersion(c.text), c.ok) << c.text;
}

TEST(VersionStatusText, Cases) {
  preparation none;
  preparation paired{.paired = true, .targetID = "a"};
  preparation recorded{.paired = true, .targetID = "a", .version = "1.0"};
  EXPECT_EQ(versionStatusText(none, "1.0"), "Ожидается выбор сканера (шаг 1)");
  EXPECT_EQ(versionStatusText(paired, ""), "Ожидается ответ SX32 (EN)");
  EXPECT_EQ(versionStatusText(paired, "SX32"), "Ожидается ответ SX32 (EN)");
  EXPECT_EQ(versionStatusText(paired, "1.0 "), "Ожидается ответ SX32 (EN)");
  EXPECT_EQ(versionStatusText(paired, "1.й"), "Нужна латиница. Пересканируйте SX32.");
  EXPECT_EQ(versionStatusText(paired, "\xc3"), "Нужна латиница. Пересканируйте SX32.");
  EXPECT_EQ(versionStatusText(recorded, "й"), "Версия зафиксирована");
}

}  // namespace
}  // namespace tavo
