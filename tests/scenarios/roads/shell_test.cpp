#include <gtest/gtest.h>

#include "app/session.h"
#include "headless/driver.h"
#include "sim/rt/gtest.h"
#include "sim/world/world.h"
#include "support/update.h"

namespace tavo {
namespace {

// The search and the update through the shell, as the operator runs them on page 2: the search
// preselects the scanner from step 1, the BIN is chosen in the open dialog, both answers are
// Yes, the success box closes the road.
struct road : sim::simTest {
  headlessUi ui;
  test::scratchDir dir;
};

TEST_F(road, SearchChooseAndUpdate) {
  sim::simWorld world(sim::standardWorld(), env.clock());
  appDriver d(ui);
  auto app = [&]() -> appState& { return d.session.app; };
  d.prepared(sim::confirmedScanner(), "V1");
  const std::vector<uint8_t> image = test::testImage(10000);
  updateScript s{.firmware = dir.file("fw.bin", image)};
  const updateReport r = runUpdate(d, s);
  ASSERT_FALSE(r.refused) << r.refused->text << app().fullLog;
  EXPECT_GE(r.found.size(), 4u);
  ASSERT_TRUE(r.target);
  EXPECT_EQ(r.target->Address, sim::scannerAddress);
  EXPECT_TRUE(r.target->OTA);
  EXPECT_TRUE(r.done);
  EXPECT_FALSE(r.err) << r.err->text;
  EXPECT_TRUE(app().otaSucceeded) << app().fullLog;
  EXPECT_TRUE(world.module().flashEquals(image));
  EXPECT_NE(app().fullLog.find("Подготовка завершена: разрешено стирание Flash."), std::string::npos);
  EXPECT_TRUE(world.ble().errors().empty());
  EXPECT_EQ(world.ble().liveSubscriptions(), 0);
  ASSERT_EQ(r.boxes.size(), 2u);  // the start question and the success box
  EXPECT_EQ(r.boxes[0].flags, mb::question);
  EXPECT_EQ(r.boxes[1].flags, mb::iconInformation);
}

}  // namespace
}  // namespace tavo
