#include <gtest/gtest.h>

#include "app/actions.h"
#include "app/controls.h"
#include "fixture.h"

namespace tavo {
namespace {

struct scanDone : shell {
  scanDone() {
    app().currentPage = 2;
    app().busy = true;
    app().confirmedScanner = confirmedLE();
  }
  void done(std::vector<device> devices, std::optional<Error> err = std::nullopt) {
    uiEvents().post(ev::scanDone{std::move(devices), std::move(err)});
    handleEvents(session);
  }
};

TEST_F(scanDone, PreselectsTheScannerConfirmedInStepOne) {
  done({scanner(0x112233445566, "Other"), scanner(0xAABBCCDDEEFF, "")});
  auto& s = app();
  EXPECT_FALSE(s.busy);
  ASSERT_EQ(s.bleDevices.size(), 2u);
  EXPECT_EQ(s.bleDevices[1].Name, "TAVO");  // named from step 1
  EXPECT_TRUE(s.bleListPicked);
  EXPECT_EQ(ui.comboSelection(ctl::bleList), 1);
  EXPECT_EQ(ui.at(ctl::bleList).items[1], "[OTA] TAVO | AA:BB:CC:DD:EE:FF | -60 dBm");
  EXPECT_TRUE(logged("09:05:07  BLE: выбран ранее подтверждённый MAC: AA:BB:CC:DD:EE:FF\r\n"));
  EXPECT_TRUE(logged("09:05:07  [OTA] Other | 11:22:33:44:55:66 | -60 dBm | address type 0\r\n"));
  EXPECT_TRUE(logged("Найдено BLE: 2; с OTA UUID: 2\r\n"));
  EXPECT_EQ(ui.text(ctl::statusLine), "Найдено: 2. Сканер из шага 1 выбран.");
  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_TRUE(ui.enabled(ctl::browse));  // the preselected row is a real target
  EXPECT_FALSE(ui.enabled(ctl::startOTA));
}

TEST_F(scanDone, NothingFoundListsTheRememberedRowAndOffersSX00) {
  ui.answers = {button::no};
  done({});
  auto& s = app();
  ASSERT_EQ(s.bleDevices.size(), 1u);
  EXPECT_TRUE(s.bleDevices[0].Remembered);
  EXPECT_FALSE(s.bleListPicked);
  EXPECT_EQ(ui.comboSelection(ctl::bleList), -1);
  EXPECT_EQ(ui.text(ctl::bleList), "");
  EXPECT_TRUE(logged("BLE: MAC из шага 1 не обнаружен. Строка справочная, запуск OTA по ней запрещён.\r\n"));
  EXPECT_EQ(ui.text(ctl::statusLine), "Сканер не обнаружен. Повторите SX00 и поиск BLE.");
  EXPECT_TRUE(logged("BLE: ожидаемый сканер не передаёт обнаруживаемые анонсы."));
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].flags, 308u);
  EXPECT_EQ(ui.boxes[0].text.rfind("Сканер из шага 1 не обнаружен.\n\n", 0), 0u);
  EXPECT_EQ(app().currentPage, 2) << "No stays on page 2";

  // The remembered row, even when picked, is no target.
  ui.pick(ctl::bleList, 0);
  s.bleListPicked = true;
  auto a = currentActions(session);
  EXPECT_TRUE(a.search);
  EXPECT_FALSE(a.browse);
  EXPECT_FALSE(a.start);
}

TEST_F(scanDone, YesToTheMissingScannerQuestionGoesBackToSX00) {
  ui.answers = {button::yes};
  done({});
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_TRUE(logged("Повтор SX00: выбранный сканер, SX32 и результат удаления сопряжения сохранены;"));
  EXPECT_EQ(app().currentPage, 1);
  EXPECT_TRUE(app().bleDevices.empty());
}

// Once an update may have changed the flash (or has updated it), going back to SX00 would start
// the preparation's last step over a module in another state: the question is not asked.
TEST_F(scanDone, NoSX00QuestionOnceTheFlashMayHaveChanged) {
  struct {
    const char* what;
    bool flashTouched, otaSucceeded;
  } cases[] = {{"failed after erasing", true, false}, {"updated", false, true}};
  for (const auto& c : cases) {
    app().busy = true;
    app().flashTouched = c.flashTouched;
    app().otaSucceeded = c.otaSucceeded;
    ui.boxes.clear();
    done({});
    EXPECT_TRUE(ui.boxes.empty()) << c.what << ": " << (ui.boxes.empty() ? "" : ui.boxes[0].text);
    EXPECT_FALSE(logged("BLE: ожидаемый сканер не передаёт обнаруживаемые анонсы.")) << c.what;
    EXPECT_EQ(app().currentPage, 2) << c.what;
    EXPECT_TRUE(prep().preparation.hid) << c.what;
  }
}

TEST_F(scanDone, FoundOthersWithoutAStepOneScannerAsksForTheScanner) {
  app().confirmedScanner = pairedDevice{.ID = "BTHENUM#x", .Name = "Classic", .Transport = "Classic"};
  done({scanner(0x112233445566, "")});
  EXPECT_EQ(ui.text(ctl::statusLine), "Найдено: 1. Выберите сканер.");
  EXPECT_FALSE(app().bleListPicked);
  EXPECT_TRUE(ui.boxes.empty());  // nothing was expected
}

TEST_F(scanDone, ErrorWithRowsIsLoggedWithoutABox) {
  done({scanner()}, makeError("BLE: адаптер выключен"));
  EXPECT_TRUE(logged("Ошибка поиска: BLE: адаптер выключен\r\n"));
  EXPECT_EQ(ui.text(ctl::statusLine), "Поиск BLE неполный. Повторите поиск.");
  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_EQ(app().bleDevices.size(), 1u);
}

TEST_F(scanDone, ListThatRefusesARowTurnsIntoAnError) {
  ui.failAddAt = 1;
  ui.answers = {button::ok, button::no};  // the error, then: back to SX00? No
  done({scanner(0x112233445566, "A"), scanner(0xAABBCCDDEEFF, "B")});
  EXPECT_TRUE(app().bleDevices.empty());
  EXPECT_TRUE(ui.at(ctl::bleList).items.empty());
  EXPECT_TRUE(logged("Ошибка поиска: ошибка заполнения списка BLE; повторите поиск\r\n"));
  ASSERT_GE(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, "ошибка заполнения списка BLE; повторите поиск");
  EXPECT_EQ(ui.boxes[0].flags, 48u);
}

}  // namespace
}  // namespace tavo
