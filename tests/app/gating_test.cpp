#include <gtest/gtest.h>

#include "app/actions.h"
#include "app/commands.h"
#include "fixture.h"

namespace tavo {
namespace {

struct gatingWorld : world {
  gatingWorld() {
    app().confirmedScanner = confirmedLE();
    page2({scanner()});
    app().firmwarePath = "C:\\fw\\fw.bin";
    app().firmwareSize = 1536;
  }
};
struct gating : ::testing::Test, gatingWorld {};

// The enabled (and for 122/123 and the warning, visible) state of every page-2 control.
struct states {
  bool search, list, verbose, clear, browse, start;
  bool repeatOn, repeatShown, backOn, backShown, warningShown;
  friend bool operator==(const states&, const states&) = default;
};

states read(headlessUi& ui) {
  return {ui.enabled(ctl::bleSearch),   ui.enabled(ctl::bleList),    ui.enabled(ctl::verbose),
          ui.enabled(ctl::clearLog),    ui.enabled(ctl::browse),     ui.enabled(ctl::startOTA),
          ui.enabled(ctl::repeatSX00),  ui.visible(ctl::repeatSX00), ui.enabled(ctl::backToStart),
          ui.visible(ctl::backToStart), ui.visible(ctl::otaWarning)};
}

struct gatingCase {
  const char* name;
  void (*change)(gatingWorld&);
  states want;
};

const gatingCase cases[] = {
    {"all set", [](gatingWorld&) {}, {1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 1}},
    {"page 1", [](gatingWorld& g) { g.app().currentPage = 1; }, {0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}},
    {"not ready", [](gatingWorld& g) { g.setReady(false); }, {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 1}},
    {"busy", [](gatingWorld& g) { g.app().busy = true; }, {0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1}},
    {"succeeded", [](gatingWorld& g) { g.app().otaSucceeded = true; }, {0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0}},
    {"succeeded, busy",
     [](gatingWorld& g) { g.app().otaSucceeded = g.app().busy = true; },
     {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
    {"flash touched", [](gatingWorld& g) { g.app().flashTouched = true; }, {1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 1}},
    {"no file", [](gatingWorld& g) { g.app().firmwarePath.clear(); }, {1, 1, 1, 1, 1, 0, 1, 1, 0, 0, 1}},
    {"64 MiB", [](gatingWorld& g) { g.app().firmwareSize = 67108864; }, {1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 1}},
    {"64 MiB + 1", [](gatingWorld& g) { g.app().firmwareSize = 67108865; }, {1, 1, 1, 1, 1, 0, 1, 1, 0, 0, 1}},
    {"empty file", [](gatingWorld& g) { g.app().firmwareSize = 0; }, {1, 1, 1, 1, 1, 0, 1, 1, 0, 0, 1}},
    {"nothing chosen",
     [](gatingWorld& g) {
       g.ui.type(ctl::bleList, "");
       g.app().bleListPicked = false;
     },
     {1, 1, 1, 1, 0, 0, 1, 1, 0, 0, 1}},
    {"typed listed MAC",
     [](gatingWorld& g) {
       g.ui.type(ctl::bleList, "aa-bb-cc-dd-ee-ff");
       g.app().bleListPicked = false;
     },
     {1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 1}},
    {"typed unlisted MAC",
     [](gatingWorld& g) {
       g.ui.type(ctl::bleList, "112233445566");
       g.app().bleListPicked = false;
     },
     {1, 1, 1, 1, 0, 0, 1, 1, 0, 0, 1}},
};

TEST_F(gating, EveryPageTwoControlFollowsTheState) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    gatingWorld g;
    c.change(g);
    refresh(g.session);
    EXPECT_EQ(read(g.ui), c.want);
  }
}

TEST_F(gating, RefreshWritesOnlyChanges) {
  refresh(session);
  int before = 0;
  for (int key : {ctl::bleSearch, ctl::browse, ctl::startOTA, ctl::repeatSX00, ctl::backToStart, ctl::otaWarning})
    before += ui.at(key).writes;
  refresh(session);
  int after = 0;
  for (int key : {ctl::bleSearch, ctl::browse, ctl::startOTA, ctl::repeatSX00, ctl::backToStart, ctl::otaWarning})
    after += ui.at(key).writes;
  EXPECT_EQ(after, before);
}

TEST_F(gating, TypingIntoTheListResolvesTheTypedText) {
  ui.type(ctl::bleList, "112233445566");  // typed over a picked row
  onCommand(session, ctl::bleList, note::editChange);
  EXPECT_FALSE(app().bleListPicked);
  EXPECT_FALSE(ui.enabled(ctl::browse));
  auto c = chosen(session);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->Address, 0x112233445566u);

  ui.pick(ctl::bleList, 0);
  onCommand(session, ctl::bleList, note::selEndOk);
  EXPECT_TRUE(app().bleListPicked);
  EXPECT_TRUE(ui.enabled(ctl::browse));
}

TEST_F(gating, PageOneRefreshRunsThePreparationRefresh) {
  ui.at(ctl::pairStatus).text = "-";
  refresh(session);
  EXPECT_EQ(ui.text(ctl::pairStatus), "-") << "page 2 leaves page 1 alone";
  app().currentPage = 1;
  refresh(session);
  EXPECT_EQ(ui.text(ctl::pairStatus), "Windows подтвердила удаление: " + app().confirmedScanner.label());
}

}  // namespace
}  // namespace tavo
