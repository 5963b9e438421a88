/*
 * Walks the whole of page 1 as an operator would, from the first Bluetooth listing to page 2 and
 * back, and checks control texts, focus, log lines and the calls that reached the scripted
 * Windows. Each test queues the answers of Windows and of the operator before the step that uses
 * them, then calls settle(), which waits for the worker and lets the UI thread handle what it
 * posted. Between a click and settle() the result is still unhandled, so the busy state is checked
 * there. Progress is kept in prep().preparation and the chosen scanner in app().confirmedScanner;
 * the unpairing step relies on both.
 */
#include <gtest/gtest.h>

#include "app/actions.h"
#include "app/pairing_flow.h"
#include "prep_fixture.h"
#include "pairing/status.h"

namespace tavo {
namespace {

using road = flow;

// The order of win.add() and start() matters here: the scanner is added only after the baseline
// listing, because a device already in the baseline would not be proposed as new.
TEST_F(road, BaselineNewPairingConfirmVersionUnpairSX00) {
  win.add(mouse);
  win.add(keyboard);
  start();
  ASSERT_EQ(prep().pairList.size(), 2u);
  // The later proposal is the difference from this set: {mouse, keyboard} against {mouse,
  // keyboard, scanner} leaves exactly one new ID.
  EXPECT_EQ(prep().pairBaseline, (pairBaseline{{mouse.ID, keyboard.ID}}));
  EXPECT_EQ(ui.at(ctl::pairList).items.size(), 2u);
  EXPECT_EQ(ui.at(ctl::pairList).selection, -1);
  EXPECT_EQ(text(ctl::pairStatus),
            "Сопряжены: Classic 1 / BLE 1  |  Не сопряжены: Classic 0 / BLE 0. Выберите сканер.");
  EXPECT_TRUE(logged("Windows: baseline — поиск сопряжённых и доступных Bluetooth Classic / BLE.\r\n"));
  EXPECT_TRUE(logged("Windows: 2 Bluetooth-устройств в списке (initial=true, complete=true).\r\n"));
  EXPECT_TRUE(logged("Windows Classic: snapshot\r\n"));  // the worker's own lines reach the log
  EXPECT_EQ(ui.focused, ctl::pairList);
  EXPECT_FALSE(enabled(ctl::confirmPair));
  EXPECT_TRUE(enabled(ctl::pairList));
  EXPECT_EQ(rings, (std::vector<std::string>{"pair+", "pair=done"}));

  // The operator pairs the scanner in the Windows settings, then searches again.
  click(ctl::bluetoothSettings);
  EXPECT_EQ(ui.links.back(), "ms-settings:bluetooth");
  // This changes only what the scripted Windows knows; the program sees the scanner at the next
  // listing.
  win.add(scanner);
  click(ctl::pairSearch);
  // These checks hold even if the worker has already finished, because its result waits until
  // settle() calls handleEvents().
  EXPECT_TRUE(app().busy);
  EXPECT_EQ(text(ctl::pairStatus), "Windows: поиск Bluetooth Classic / BLE…");
  for (int key : {ctl::pairSearch, ctl::pairList, ctl::confirmPair, ctl::bluetoothSettings, ctl::pairInstructions})
    EXPECT_FALSE(enabled(key)) << key;
  click(ctl::pairSearch);  // refused while the listing runs
  settle();
  // One listing from start() and one from the first search click; the click made while busy added
  // none.
  EXPECT_EQ(win.count("list"), 2);

  // The row is looked up by ID, so the test does not depend on list order. The assertion stops at
  // -1, which would otherwise become a huge index in the items[size_t(row)] check further down.
  int row = indexOf(scanner);
  ASSERT_GE(row, 0);
  EXPECT_EQ(ui.at(ctl::pairList).selection, row);
  EXPECT_EQ(text(ctl::pairStatus), "Найдено новое сопряжение. Проверьте выбор и подтвердите сканер.");
  EXPECT_TRUE(logged("Windows: предложено новое сопряжение: " + scanner.label() + "\r\n"));
  EXPECT_EQ(ui.focused, ctl::confirmPair);
  EXPECT_TRUE(enabled(ctl::confirmPair));
  EXPECT_EQ(text(ctl::confirmPair), "Подтвердить сканер");

  // Step 1: confirm the proposed scanner.
  ui.answers.push_back(button::yes);
  // The queued Yes is used up inside this click, so the question can be read at once. The call to
  // Windows is certain to be in the call list only after settle().
  click(ctl::confirmPair);
  EXPECT_EQ(lastBox().text, "Выбранный сканер:\n\nTAVO Scanner\nТип: BLE\nID: " + scanner.ID +
                                "\n\nСуществующее сопряжение сохранится. Удаление связи произойдёт только после SX0F и "
                                "отдельного подтверждения.\n\nПодтвердить сканер?");
  // With defButton2 the default button is No, so pressing Enter by accident does not confirm a
  // scanner.
  EXPECT_EQ(lastBox().flags, mb::yesNo | mb::iconWarning | mb::defButton2);
  EXPECT_EQ(text(ctl::pairStatus), "Windows: проверка / сопряжение выбранного сканера…");
  settle();
  EXPECT_EQ(win.callList().back(), "pair " + scanner.ID + " allow=0");  // a listed pairing is only verified
  // Two listings and one pairing check have run by now, yet the count is 1: the listings do not go
  // through onWithRT.
  EXPECT_EQ(rtCalls, 1);
  EXPECT_TRUE(prep().preparation.paired);
  EXPECT_EQ(prep().preparation.targetID, scanner.ID);
  EXPECT_TRUE(logged("Шаг 1: подтверждён сканер: TAVO Scanner; BLE; ID=" + scanner.ID + "; AlreadyPaired (3)\r\n"));
  EXPECT_EQ(ui.focused, ctl::versionField);
  // From here the same button restarts the preparation instead of searching; StartAgainFromStep1
  // follows that path.
  EXPECT_EQ(text(ctl::pairSearch), "Начать заново");
  EXPECT_FALSE(enabled(ctl::pairList));
  EXPECT_FALSE(enabled(ctl::confirmPair));
  EXPECT_FALSE(visible(ctl::sx32Placeholder));
  EXPECT_TRUE(enabled(ctl::versionField));
  EXPECT_FALSE(enabled(ctl::recordVersion));
  EXPECT_FALSE(enabled(ctl::advance));
  EXPECT_EQ(text(ctl::versionStatus), "Ожидается ответ SX32 (EN)");
  EXPECT_EQ(text(ctl::pairStatus), "Выбран: " + scanner.label());
  EXPECT_EQ(ui.invalidated.back(), upperBarcodeArea);

  // Step 2: SX32 typed by the scanner, recorded.
  scanVersion("1.2.3");
  // scanVersion() sends every key with virtual key 0xDE, so the right text can only come from the
  // scan code and Shift. The character '1', for instance, arrives as scan code 0x02 without Shift.
  EXPECT_EQ(text(ctl::versionField), "1.2.3");
  EXPECT_TRUE(enabled(ctl::recordVersion));
  click(ctl::recordVersion);
  EXPECT_EQ(prep().preparation.version, "1.2.3");
  EXPECT_TRUE(logged("SX32: версия указана оператором: 1.2.3\r\n"));
  EXPECT_EQ(ui.focused, ctl::advance);
  EXPECT_EQ(text(ctl::versionStatus), "Версия зафиксирована");
  EXPECT_TRUE(enabled(ctl::advance));
  EXPECT_EQ(text(ctl::advance), "SX0F выполнен — удалить связь");
  EXPECT_EQ(text(ctl::step3Title), "2. ЗАКРЫТЬ BLUETOOTH И УДАЛИТЬ СОПРЯЖЕНИЕ");
  EXPECT_EQ(text(ctl::step3Status), "SX00 откроется после удаления связи.");
  EXPECT_FALSE(visible(ctl::sx0fPlaceholder));
  EXPECT_EQ(ui.invalidated.back(), lowerBarcodeArea);

  // SX0F: the operator confirms it, the tool removes the pairing.
  size_t boxes = ui.boxes.size();
  // One click does two things in order: it records that SX0F was done, then starts the unpair
  // worker. The checks before settle() see the state in between, with both the button and the
  // version field locked.
  click(ctl::advance);
  EXPECT_EQ(ui.boxes.size(), boxes);  // no question for SX0F
  EXPECT_TRUE(logged("SX0F: оператор подтвердил закрытие Bluetooth-соединения.\r\n"));
  EXPECT_TRUE(logged("Удаление сопряжения: TAVO Scanner; ID=" + scanner.ID + "\r\n"));
  EXPECT_EQ(text(ctl::advance), "Удаление…");
  EXPECT_EQ(text(ctl::step3Status), "Удаление сопряжения Windows…");
  EXPECT_EQ(text(ctl::pairStatus), "Windows: удаление сопряжения выбранного сканера…");
  EXPECT_FALSE(enabled(ctl::versionField));
  EXPECT_FALSE(enabled(ctl::advance));
  settle();
  EXPECT_EQ(win.callList().back(), "unpair " + scanner.ID);
  EXPECT_TRUE(prep().preparation.unpaired);
  EXPECT_TRUE(logged("Удаление сопряжения: OK; ID=" + scanner.ID + "; Unpaired (0)\r\n"));
  // The expected label comes from a copy with the flag set. The script leaves win.devices
  // untouched on unpairing, so a fresh listing would still show the scanner as paired; the new row
  // text has to come from the unpair result.
  pairedDevice gone = scanner;
  gone.Unpaired = true;
  EXPECT_EQ(ui.at(ctl::pairList).items[size_t(row)], gone.label());
  EXPECT_EQ(ui.at(ctl::pairList).selection, row);
  EXPECT_EQ(text(ctl::pairStatus), "Windows подтвердила удаление: " + gone.label());
  EXPECT_EQ(text(ctl::advance), "SX00 выполнен — далее");
  EXPECT_EQ(text(ctl::step3Title), "3. ПЕРЕВЕСТИ СКАНЕР В BLUETOOTH-HID");
  EXPECT_EQ(text(ctl::step3Status), "Сопряжение Windows удалено.");
  EXPECT_EQ(ui.focused, ctl::advance);
  EXPECT_FALSE(enabled(ctl::versionField));

  // SX00, then page 2.
  ui.answers.push_back(button::yes);
  click(ctl::advance);
  EXPECT_EQ(lastBox().text,
            "Подтвердите, что SX00 уже отсканирован и сканер переведён в Bluetooth-HID.\nПерейти к поиску BLE?");
  EXPECT_EQ(lastBox().flags, mb::yesNo | mb::iconQuestion | mb::defButton2);
  EXPECT_TRUE(ready(session()));
  EXPECT_EQ(app().currentPage, 2);
  EXPECT_TRUE(logged("SX00: оператор подтвердил переключение в Bluetooth-HID.\r\n"));
  EXPECT_EQ(text(ctl::statusLine), "Готово к поиску BLE");
  EXPECT_EQ(ui.focused, ctl::bleSearch);
  for (int key : {ctl::versionField, ctl::pairList, ctl::advance, ctl::sx32Placeholder, ctl::sx0fPlaceholder})
    EXPECT_FALSE(visible(key)) << key;
  for (int key : {ctl::bleSearch, ctl::bleList, ctl::logView, ctl::headerTitle, ctl::repeatSX00})
    EXPECT_TRUE(visible(key)) << key;
  EXPECT_TRUE(enabled(ctl::bleSearch));
  EXPECT_TRUE(enabled(ctl::repeatSX00));
  EXPECT_EQ(ui.invalidated.back(), wholeWindow);
  // count() matches only at the start of a call, so "pair" does not also count "unpair ...". One
  // of each over the whole road means that no step repeated its call.
  EXPECT_EQ(win.count("pair"), 1);
  EXPECT_EQ(win.count("unpair"), 1);
}

// Answering No must leave the step open: hid stays false and the button keeps its caption, so the
// same click can ask again.
TEST_F(road, SX00NotConfirmedStaysOnPage1) {
  toVersionRecorded();
  click(ctl::advance);
  settle();
  ui.answers.push_back(button::no);
  click(ctl::advance);
  EXPECT_EQ(app().currentPage, 1);
  EXPECT_FALSE(prep().preparation.hid);
  EXPECT_EQ(text(ctl::advance), "SX00 выполнен — далее");
}

// The first attempt uses up the only scripted failure. The second finds the queue empty and gets
// the default success, so one test covers both the refusal and the recovery.
TEST_F(road, PairingNotConfirmedKeepsStep1Open) {
  pairedDevice fresh = scanner;
  fresh.Unpaired = true;
  win.add(fresh);
  win.pairAnswers.push_back({.status = 19, .err = makeError("Windows BLE: PairAsync: Failed (19)")});
  start();
  ui.pick(ctl::pairList, 0);
  onCommand(session(), ctl::pairList, note::selChange);
  EXPECT_EQ(text(ctl::confirmPair), "Выбрать / сопрячь");

  ui.answers = {button::no, button::yes};  // "No" = pair it anew; then open the Windows settings
  // Only the first answer is used by this click. The second waits for settle(), where handling the
  // failure raises the question about opening the Windows settings.
  click(ctl::confirmPair);
  // With three buttons, defButton3 makes Cancel the default, so neither vouching for the device
  // nor pairing it happens by a stray Enter.
  EXPECT_EQ(ui.boxes[0].flags, mb::yesNoCancel | mb::iconQuestion | mb::defButton3);
  EXPECT_TRUE(ui.boxes[0].text.find("Windows сообщает, что устройство не сопряжено.") != std::string::npos);
  settle();
  // allow=1 lets the worker create a pairing, as the entry was listed as unpaired. For an entry
  // already listed as paired the flag is 0.
  EXPECT_EQ(win.callList().back(), "pair " + scanner.ID + " allow=1");
  EXPECT_FALSE(prep().preparation.paired);
  // A failed attempt must not leave a confirmed scanner behind, since the unpairing step acts on
  // that device.
  EXPECT_EQ(app().confirmedScanner, pairedDevice{});
  std::string reason = "Windows не подтвердила сопряжение выбранного сканера.\nWindows BLE: PairAsync: Failed (19)";
  // The reason contains a bare \n. The log turns it into \r\n, while the message box below keeps
  // it as it is.
  EXPECT_TRUE(
      logged("Сопряжение: ОШИБКА: Windows не подтвердила сопряжение выбранного сканера.\r\nWindows BLE: "
             "PairAsync: Failed (19)\r\n"));
  EXPECT_EQ(lastBox().text,
            reason +
                "\n\nПроверьте, что сканер включён и находится в режиме сопряжения. Если связь уже есть, не "
                "удаляйте её.\n\nОткрыть Bluetooth Windows? После подключения вернитесь в программу и нажмите "
                "«Поиск».\n\nНикакие сопряжения не удалены.");
  EXPECT_EQ(lastBox().flags, mb::question);
  EXPECT_EQ(ui.links, (std::vector<std::string>{"ms-settings:bluetooth"}));
  EXPECT_EQ(text(ctl::pairStatus), "Сопряжение не подтверждено. Повторите поиск или используйте Bluetooth Windows.");
  EXPECT_EQ(text(ctl::pairSearch), "Поиск");
  EXPECT_TRUE(enabled(ctl::confirmPair));  // the row is still selected: try again
  // The message tells the operator that no pairing was removed, and the call list has to agree.
  EXPECT_EQ(win.count("unpair"), 0);

  // The second attempt pairs.
  ui.answers = {button::no};
  // pairAnswers is empty now, so the script clears the device's Unpaired flag and returns status
  // 0.
  click(ctl::confirmPair);
  settle();
  EXPECT_TRUE(prep().preparation.paired);
  EXPECT_TRUE(logged("; Paired (0)\r\n"));
  EXPECT_EQ(ui.at(ctl::pairList).items[0], scanner.label());  // now listed as paired
}

// The three queued answers are used one per click: a bad status without an error, an error without
// a status, then a status that counts as success. Every failure must leave the scanner confirmed
// and the retry possible.
TEST_F(road, UnpairRejectedThenRetried) {
  win.unpairAnswers.push_back({.status = 2});  // OperationAlreadyInProgress, no error
  win.unpairAnswers.push_back({.status = -1, .err = makeError("Windows: UnpairAsync: HRESULT 0x80004005")});
  win.unpairAnswers.push_back({.status = 1});  // AlreadyUnpaired counts
  toVersionRecorded();

  click(ctl::advance);
  settle();
  EXPECT_FALSE(prep().preparation.unpaired);
  EXPECT_TRUE(prep().preparation.closed);
  // Status 2 came without an error text, so a fixed reason is stored. The next attempt brings its
  // own error, and that text is kept instead.
  EXPECT_EQ(prep().unpairError, "Несовпадение ID или неподтверждённый статус Windows");
  EXPECT_TRUE(logged("Удаление сопряжения: ОШИБКА: Несовпадение ID или неподтверждённый статус Windows\r\n"));
  EXPECT_EQ(lastBox().text,
            "Windows не подтвердила удаление выбранного сопряжения.\nНесовпадение ID или неподтверждённый статус "
            "Windows\n\nSX00 заблокирован. Проверьте Bluetooth, затем повторите удаление. Если устройство уже исчезло "
            "и ошибка сохраняется, начните подготовку заново.");
  EXPECT_EQ(lastBox().flags, mb::iconWarning);
  // The code to show stays SX0F while closed is true and unpaired is false; SX00 must not appear
  // before Windows confirms the removal.
  EXPECT_EQ(prep().preparation.nextCode(), "SX0F");
  EXPECT_EQ(text(ctl::advance), "Повторить удаление");
  EXPECT_EQ(text(ctl::step3Status), "Удаление не подтверждено. Повторите.");
  EXPECT_TRUE(enabled(ctl::advance));
  EXPECT_FALSE(enabled(ctl::versionField));
  EXPECT_EQ(text(ctl::pairStatus), "Выбран: " + scanner.label());

  click(ctl::advance);
  settle();
  EXPECT_EQ(prep().unpairError, "Windows: UnpairAsync: HRESULT 0x80004005");
  EXPECT_FALSE(prep().preparation.unpaired);

  click(ctl::advance);
  settle();
  EXPECT_TRUE(prep().preparation.unpaired);
  EXPECT_TRUE(logged("Удаление сопряжения: OK; ID=" + scanner.ID + "; AlreadyUnpaired (1)\r\n"));
  EXPECT_EQ(win.count("unpair"), 3);
  // Three clicks tried to unpair, but closing the connection was confirmed only by the first. The
  // retries go straight to the removal.
  EXPECT_EQ(loggedTimes("SX0F: оператор подтвердил закрытие Bluetooth-соединения."), 1);
  EXPECT_EQ(text(ctl::advance), "SX00 выполнен — далее");
}

// Going back for another SX00 drops only what depends on it, the hid flag and the BLE results. The
// scanner, version, unpair result and firmware file are kept.
TEST_F(road, RepeatSX00FromPage2KeepsEverything) {
  toPage2();
  // This reference stays valid because nothing below calls fresh(), which would replace the
  // session that owns it.
  auto& s = app();
  s.bleDevices.push_back(device{.Address = 0xAABBCCDDEEFF, .Name = "TAVO"});
  s.bleListPicked = true;
  s.firmwarePath = "C:\\fw.bin";
  s.firmwareSize = 1000;
  // Hooks called on the way to page 2 are dropped, so the comparison below sees only what the
  // repeat itself triggers.
  rings.clear();

  click(ctl::repeatSX00);
  EXPECT_EQ(s.currentPage, 1);
  EXPECT_FALSE(prep().preparation.hid);
  EXPECT_TRUE(prep().preparation.unpaired);
  EXPECT_EQ(prep().preparation.version, "1.2.3");
  EXPECT_EQ(s.confirmedScanner.ID, scanner.ID);
  EXPECT_EQ(s.firmwarePath, "C:\\fw.bin");
  EXPECT_TRUE(s.bleDevices.empty());
  EXPECT_FALSE(s.bleListPicked);
  EXPECT_EQ(rings, (std::vector<std::string>{"ble-"}));
  EXPECT_TRUE(
      logged("Повтор SX00: выбранный сканер, SX32 и результат удаления сопряжения сохранены; BIN сохранён. "
             "Новый PairAsync не выполняется.\r\n"));
  EXPECT_EQ(ui.focused, ctl::advance);
  EXPECT_EQ(text(ctl::advance), "SX00 выполнен — далее");
  EXPECT_EQ(text(ctl::statusLine), "Повторите SX00 и поиск BLE");

  ui.answers.push_back(button::yes);
  click(ctl::advance);
  EXPECT_EQ(s.currentPage, 2);
  // Both counts still come from toPage2(): reaching page 2 again takes only a new SX00
  // confirmation.
  EXPECT_EQ(win.count("pair"), 1);
  EXPECT_EQ(win.count("unpair"), 1);
}

// Calls repeatHID() directly, so the refusal has to come from the function itself and not from a
// disabled button.
TEST_F(road, RepeatSX00RefusedAfterFlashMayHaveChanged) {
  struct {
    bool otaSucceeded, flashTouched, busy;
  } cases[] = {{true, false, false}, {false, true, false}, {false, false, true}};
  toPage2();
  for (auto c : cases) {
    // All three flags are written for each case, so exactly one is true at a time and each has to
    // block the repeat alone.
    app().otaSucceeded = c.otaSucceeded;
    app().flashTouched = c.flashTouched;
    app().busy = c.busy;
    repeatHID(session());
    EXPECT_EQ(app().currentPage, 2);
    EXPECT_TRUE(prep().preparation.hid);
  }
}

// The search button asks before it resets. The test answers No first, to show that nothing is
// lost, then Yes.
TEST_F(road, StartAgainFromStep1) {
  toVersionRecorded();
  ui.answers.push_back(button::no);
  click(ctl::pairSearch);
  EXPECT_EQ(lastBox().text,
            "Начать подготовку заново? Текущий выбор устройства и подтверждения будут сброшены. Журнал сохранится.");
  EXPECT_TRUE(prep().preparation.paired);

  // State from later pages is planted by hand; without it the checks after the reset would pass on
  // default values and prove nothing.
  app().bleDevices.push_back(device{.Address = 1});
  app().firmwarePath = "C:\\fw.bin";
  app().firmwareSize = 10;
  app().otaSucceeded = true;
  app().flashTouched = true;
  ui.at(ctl::firmwarePath).text = "C:\\fw.bin";
  ui.answers.push_back(button::yes);
  click(ctl::pairSearch);
  EXPECT_EQ(prep().preparation, preparation{});
  EXPECT_EQ(app().confirmedScanner, pairedDevice{});
  EXPECT_FALSE(prep().pairBaseline);
  EXPECT_FALSE(app().otaSucceeded);
  EXPECT_FALSE(app().flashTouched);
  EXPECT_TRUE(app().bleDevices.empty());
  EXPECT_EQ(app().firmwarePath, "");
  EXPECT_EQ(app().firmwareSize, 0);
  EXPECT_EQ(text(ctl::firmwarePath), "");
  EXPECT_EQ(text(ctl::firmwareInfo), "Файл не выбран");
  EXPECT_EQ(text(ctl::versionField), "");
  EXPECT_TRUE(ui.at(ctl::pairList).items.empty());
  EXPECT_TRUE(logged("Возврат к шагу 1 (сопряжение с ПК). Подтверждения, устройство и BIN сброшены.\r\n"));
  // This build has no pairing-instructions page, so its button is hidden and the focus goes to the
  // Windows settings button beside it.
  EXPECT_FALSE(visible(ctl::pairInstructions));
  EXPECT_EQ(ui.focused, ctl::bluetoothSettings);
  // A new baseline listing runs.
  EXPECT_TRUE(app().busy);
  // Baseline mode makes the listing now running replace the baseline that was just dropped.
  EXPECT_EQ(prep().mode, pairMode::baseline);
  EXPECT_EQ(text(ctl::pairSearch), "Поиск");
  EXPECT_TRUE(visible(ctl::sx32Placeholder));
  settle();
  // The scanner was never unpaired in this test, so it belongs to the new baseline and is counted
  // as BLE 1 instead of being proposed.
  EXPECT_EQ(prep().pairBaseline, (pairBaseline{{scanner.ID}}));
  EXPECT_EQ(text(ctl::pairStatus),
            "Сопряжены: Classic 0 / BLE 1  |  Не сопряжены: Classic 0 / BLE 0. Выберите сканер.");
  EXPECT_EQ(text(ctl::step3Title), "2. ЗАКРЫТЬ BLUETOOTH-СОЕДИНЕНИЕ");
  EXPECT_EQ(text(ctl::advance), "SX0F выполнен — удалить связь");
  EXPECT_EQ(text(ctl::sx0fPlaceholder), "Штрихкод SX0F откроется после\nфиксации версии SX32.");
  EXPECT_TRUE(visible(ctl::sx0fPlaceholder));
}

// A reset here would wipe the preparation that the running unpair worker is about to report to.
// The closed flag must survive the call, and the result must still be accepted afterwards.
TEST_F(road, ReturnToPrepWhileBusyDoesNothing) {
  toVersionRecorded();
  click(ctl::advance);  // the unpair worker runs
  ASSERT_TRUE(app().busy);
  returnToPrep(session());
  EXPECT_TRUE(prep().preparation.closed);
  settle();
  EXPECT_TRUE(prep().preparation.unpaired);
}

// One refused row empties the whole list. With a partly filled box, a row number could point at
// the wrong device in pairList.
TEST_F(road, ListBoxRefusingARowEmptiesTheList) {
  win.add(mouse);
  win.add(keyboard);
  win.add(scanner);
  ui.failAddAt = 1;
  start();
  EXPECT_TRUE(prep().pairList.empty());
  EXPECT_TRUE(ui.at(ctl::pairList).items.empty());
  EXPECT_EQ(text(ctl::pairStatus), "Ошибка заполнения списка. Обновите список.");
  EXPECT_TRUE(logged("Windows: ошибка ComboBox; выбор сброшен, удаление заблокировано.\r\n"));
  EXPECT_FALSE(logged("Bluetooth-устройств в списке"));
  // "pair=done" comes first because the listing itself succeeded; "pair-" follows when filling the
  // box fails.
  EXPECT_EQ(rings, (std::vector<std::string>{"pair+", "pair=done", "pair-"}));
  EXPECT_FALSE(enabled(ctl::pairList));
  EXPECT_FALSE(enabled(ctl::confirmPair));

  // With an empty list "Подтвердить сканер" lists again.
  ui.failAddAt = -1;
  // Called directly because the button is disabled while the list is empty.
  confirmPair(session());
  settle();
  EXPECT_EQ(prep().pairList.size(), 3u);
}

// Here Yes means that the operator vouches for a connection Windows does not report as paired.
// Step 1 then completes inside the click without a worker, which is why no settle() follows.
TEST_F(road, OperatorVouchesForExistingConnection) {
  pairedDevice hid = scanner;
  hid.Unpaired = true;
  win.add(hid);
  start();
  ui.pick(ctl::pairList, 0);
  ui.answers.push_back(button::yes);
  click(ctl::confirmPair);
  EXPECT_FALSE(app().busy);
  EXPECT_EQ(win.count("pair"), 0);
  EXPECT_EQ(rtCalls, 0);
  EXPECT_TRUE(prep().preparation.paired);
  // Kept apart from paired, so the operator's word can be told from a confirmation by Windows.
  EXPECT_TRUE(prep().operatorConfirmed);
  EXPECT_TRUE(
      logged("Шаг 1: оператор подтвердил существующее подключение; Windows IsPaired не подтверждён; PairAsync "
             "не вызван. TAVO Scanner; ID=" +
             scanner.ID + "\r\n"));
  EXPECT_EQ(text(ctl::pairStatus), "Подключение подтверждено оператором. Считайте SX32 с выбранного сканера.");
  EXPECT_EQ(ui.focused, ctl::versionField);
}

}  // namespace
}  // namespace tavo
