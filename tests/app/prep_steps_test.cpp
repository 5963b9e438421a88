/*
 * Tests single steps of the preparation at their edges: worker results, the conditions for
 * unpairing, refilling the list, the version field and redrawing. Some tables build the result
 * event themselves; they first set busy and the other state a running worker would have left, then
 * pass the event to handlePairEvent() without any thread. The remaining tests go through clicks
 * and settle(). Table tests call fresh() for each case, which replaces the session and clears the
 * message boxes but keeps the window, the queued answers and the scripted Windows, so each case
 * must set or clear whatever else it depends on.
 */
#include <gtest/gtest.h>

#include <future>
#include <utility>

#include "app/pairing_flow.h"
#include "prep_fixture.h"

namespace tavo {
namespace {

using steps = flow;

// A result is accepted only if it has no error, its status is 0 or 3, and its ID is that of the
// scanner being confirmed. The case {0, true} shows that a good status does not outweigh an error.
TEST_F(steps, PairConfirmResults) {
  struct {
    int32_t status;
    bool withError;
    std::string id;
    bool accepted;
  } cases[] = {
      {3, false, scanner.ID, true},    // AlreadyPaired
      {0, false, scanner.ID, true},    // Paired
      {-1, false, scanner.ID, false},  // the worker never got a status
      {1, false, scanner.ID, false},  {0, true, scanner.ID, false},
      {0, false, keyboard.ID, false},  // a result for another device
      {0, false, "", false},
  };
  for (const auto& c : cases) {
    fresh();
    app().confirmedScanner = scanner;
    app().busy = true;
    prep().mode = pairMode::pair;
    // The inner braces fill the error, the ID and the status in that order; nullopt means no
    // error.
    ev::pairConfirmDone e{{std::nullopt, c.id, c.status}};
    if (c.withError) e.err = makeError("boom");
    // Only a refused result raises a question, so an answer is queued just for those cases.
    if (!c.accepted) ui.answers = {button::no};  // open the Bluetooth settings? No
    handlePairEvent(session(), e);
    // Busy and mode must be reset on both outcomes; otherwise a refused result would leave the
    // page locked.
    EXPECT_FALSE(app().busy);
    EXPECT_EQ(prep().mode, pairMode::none);
    EXPECT_EQ(prep().preparation.paired, c.accepted) << c.status << " " << c.id;
    EXPECT_EQ(app().confirmedScanner.ID, c.accepted ? scanner.ID : "");
  }
}

// The same three conditions as for pairing, but here the good statuses are 0 and 1.
TEST_F(steps, UnpairResults) {
  struct {
    int32_t status;
    bool withError;
    std::string id;
    bool accepted;
  } cases[] = {
      {0, false, scanner.ID, true},   {1, false, scanner.ID, true},  // AlreadyUnpaired
      {2, false, scanner.ID, false},                                 // OperationAlreadyInProgress
      {-1, false, scanner.ID, false}, {0, true, scanner.ID, false},
      {0, false, keyboard.ID, false},  // Windows answered for another ID
  };
  for (const auto& c : cases) {
    fresh();
    // Taken after fresh(), because the reference points into the session that fresh() has just
    // created.
    auto& p = prep().preparation;
    p.confirmPair(scanner.ID);
    p.record("1.0");
    p.confirmClose();
    app().confirmedScanner = scanner;
    app().busy = true;
    ev::unpairDone e{{std::nullopt, c.id, c.status}};
    if (c.withError) e.err = makeError("Windows: UnpairAsync: HRESULT 0x80070005");
    handlePairEvent(session(), e);
    EXPECT_EQ(p.unpaired, c.accepted) << c.status << " " << c.id;
    // A failed removal does not undo SX0F, so the operator can retry without confirming it again.
    EXPECT_TRUE(p.closed);
    EXPECT_EQ(app().confirmedScanner.Unpaired, c.accepted);
    // Success clears the stored reason, an error supplies its own text, and a bad status or a
    // foreign ID without an error gets the fixed text.
    EXPECT_EQ(prep().unpairError, c.accepted    ? ""
                                  : c.withError ? "Windows: UnpairAsync: HRESULT 0x80070005"
                                                : "Несовпадение ID или неподтверждённый статус Windows");
  }
}

// The confirmed scanner's row is rewritten in place only while the list box still holds exactly
// the rows of pairList; otherwise the list is emptied, and the confirmation stands.
TEST_F(steps, ConfirmedRowIsRewrittenInPlace) {
  struct {
    const char* what;
    // A null function leaves the window as start() filled it; it is tested before the call.
    std::function<void(headlessUi&)> change;
    bool rewritten;
  } cases[] = {
      {"list box and pairList agree", nullptr, true},
      {"list box holds a row more", [](headlessUi& u) { u.at(ctl::pairList).items.push_back("stray"); }, false},
      {"list box empty", [](headlessUi& u) { u.at(ctl::pairList).items.clear(); }, false},
      {"insert runs out of space", [](headlessUi& u) { u.failInsert = true; }, false},
  };
  for (const auto& c : cases) {
    fresh();
    // The window outlives fresh(), so a failure switched on by one case would otherwise carry over
    // into the next.
    ui.failInsert = false;
    // Assigned instead of added, or the devices would pile up from case to case. The lock can be
    // skipped because fresh() has just waited for the workers.
    win.devices = {mouse, scanner};
    start();
    const int row = indexOf(scanner);
    ASSERT_GE(row, 0);
    app().confirmedScanner = scanner;
    app().confirmedScanner.Unpaired = true;
    // The disturbance comes after start(), since the listing fills the box and would hide it.
    if (c.change) c.change(ui);
    updateConfirmedPairLabel(session());

    const auto& box = ui.at(ctl::pairList);
    EXPECT_EQ(app().confirmedScanner.ID, scanner.ID) << c.what;
    // The log line appears exactly when the row could not be rewritten, and the confirmed ID
    // checked above is kept either way.
    EXPECT_EQ(logged("Windows: ComboBox обновить не удалось; подтверждённый ID сохранён.\r\n"), !c.rewritten) << c.what;
    if (c.rewritten) {
      ASSERT_EQ(prep().pairList.size(), 2u) << c.what;
      EXPECT_TRUE(prep().pairList[size_t(row)].Unpaired) << c.what;
      ASSERT_EQ(box.items.size(), 2u) << c.what;
      EXPECT_EQ(box.items[size_t(row)], app().confirmedScanner.label()) << c.what;
      EXPECT_EQ(box.selection, row) << c.what;
    } else {
      EXPECT_TRUE(prep().pairList.empty()) << c.what;
      EXPECT_TRUE(box.items.empty()) << c.what;
    }
  }
}

// Unpairing starts only for the scanner confirmed in step 1, after its version and SX0F, once.
TEST_F(steps, UnpairStartsOnlyWhenEverythingBeforeItHolds) {
  struct {
    const char* what;
    // Changes that touch the session call app() when they run, not when the table is built, so
    // they reach the session of the current case.
    std::function<void(preparation&)> change;
    bool starts;
  } cases[] = {
      {"ready", nullptr, true},
      {"busy", [this](preparation&) { app().busy = true; }, false},
      {"on page 2", [this](preparation&) { app().currentPage = 2; }, false},
      {"no scanner confirmed", [this](preparation&) { app().confirmedScanner = {}; }, false},
      {"another device confirmed", [this](preparation&) { app().confirmedScanner = keyboard; }, false},
      {"step 1 names another device", [](preparation& p) { p.targetID = keyboard.ID; }, false},
      {"no version", [](preparation& p) { p.version.clear(); }, false},
      {"SX0F not confirmed", [](preparation& p) { p.closed = false; }, false},
      {"already unpaired", [](preparation& p) { p.unpaired = true; }, false},
  };
  for (const auto& c : cases) {
    fresh();
    // The call list belongs to the scripted Windows and survives fresh(); without this the count
    // would include earlier cases.
    win.calls.clear();
    auto& p = prep().preparation;
    // All the conditions are met first, and then the case breaks one of them, so a refusal can be
    // traced to that one.
    ASSERT_TRUE(p.confirmPair(scanner.ID));
    ASSERT_TRUE(p.record("1.0"));
    ASSERT_TRUE(p.confirmClose());
    app().confirmedScanner = scanner;
    if (c.change) c.change(p);
    const bool wasBusy = app().busy;
    startUnpair(session());
    // For "ready" this is false || true, so busy must be set. For "busy" it is true || false, so
    // the flag must stay as it was; in the other cases it must stay false.
    EXPECT_EQ(app().busy, wasBusy || c.starts) << c.what;
    settle();
    EXPECT_EQ(win.count("unpair "), c.starts ? 1 : 0) << c.what;
    EXPECT_EQ(logged("Удаление сопряжения: "), c.starts) << c.what;
  }
}

TEST_F(steps, ListingMessages) {
  // Worked out from the four devices below: the mouse gives Classic 1, the keyboard BLE 1, and the
  // nearby device one unpaired BLE. The odd one stays in the list without being counted.
  const std::string summary = "Сопряжены: Classic 1 / BLE 1  |  Не сопряжены: Classic 0 / BLE 1";
  pairedDevice nearby{.ID = "BluetoothLE#x", .Name = "Near", .Transport = "BLE", .Unpaired = true};
  pairedDevice odd{.ID = "odd", .Name = "Odd", .Transport = "Other"};  // counted nowhere
  struct {
    const char* what;
    std::vector<pairedDevice> pairs;
    bool withError;
    std::string message;
    bool box;
    int focus;
  } cases[] = {
      {"nothing, error",
       {},
       true,
       "Ошибка получения списка. Проверьте Bluetooth и обновите список.",
       true,
       ctl::pairSearch},
      {"nothing",
       {},
       false,
       "Нет устройств. Включите сканер, активируйте режим сопряжения и повторите поиск.",
       false,
       ctl::pairSearch},
      {"partial", {mouse, keyboard, nearby, odd}, true, summary + ". Неполный список.", false, ctl::pairList},
      {"complete", {mouse, keyboard, nearby, odd}, false, summary + ". Выберите сканер.", false, ctl::pairList},
  };
  for (const auto& c : cases) {
    fresh();
    app().busy = true;
    ev::pairListDone e{{c.pairs, std::nullopt, ""}};
    if (c.withError) e.err = makeError("BLE / PnP: CM_Get_Device_ID_List: 13");
    handlePairEvent(session(), e);
    EXPECT_EQ(prep().pairMessage, c.message) << c.what;
    EXPECT_EQ(text(ctl::pairStatus), c.message) << c.what;
    EXPECT_EQ(ui.focused, c.focus) << c.what;
    // A box appears only when there is an error and no device at all. A partial list can still be
    // used, so it gets just a note in the status line.
    ASSERT_EQ(ui.boxes.size(), c.box ? 1u : 0u) << c.what;
    if (c.box) {
      EXPECT_EQ(lastBox().text,
                "Не удалось получить список Bluetooth-устройств.\nBLE / PnP: CM_Get_Device_ID_List: "
                "13\nУдаление не выполнялось. Сохраните журнал при повторной ошибке.");
    }
    // The log records the error even when devices were found and no box was shown.
    EXPECT_EQ(logged("Windows список (неполный): BLE / PnP: CM_Get_Device_ID_List: 13\r\n"), c.withError) << c.what;
  }
}

TEST_F(steps, SelectionSurvivesRelisting) {
  win.add(mouse);
  win.add(keyboard);
  start();
  ui.pick(ctl::pairList, indexOf(keyboard));
  win.add(scanner);  // a new pairing, but the operator's choice wins
  click(ctl::pairSearch);
  settle();
  // The row number is looked up again because the new device may have shifted the rows; what must
  // survive is the chosen ID.
  EXPECT_EQ(ui.at(ctl::pairList).selection, indexOf(keyboard));
  EXPECT_TRUE(prep().pairMessage.ends_with(". Выбор сохранён."));
  EXPECT_EQ(ui.focused, ctl::confirmPair);
}

// A proposal needs a complete baseline and exactly one pairing that is not in it. Each half of the
// test breaks one of these conditions.
TEST_F(steps, NoProposalWithoutCompleteBaselineOrWithTwoNew) {
  // Two new pairings since the baseline: nothing is proposed.
  win.add(mouse);
  start();
  win.add(keyboard);
  win.add(scanner);
  click(ctl::pairSearch);
  settle();
  EXPECT_EQ(ui.at(ctl::pairList).selection, -1);
  EXPECT_TRUE(prep().pairMessage.ends_with(". Выберите сканер."));

  // A failed baseline leaves no baseline: a later complete listing proposes nothing.
  fresh();
  // The devices added above are still there, so this listing returns rows together with an error
  // and does not count as complete.
  win.listErr = makeError("Windows BLE: FindAllAsync: HRESULT 0x80004005");
  start();
  EXPECT_FALSE(prep().pairBaseline);
  win.listErr.reset();
  click(ctl::pairSearch);
  settle();
  EXPECT_EQ(ui.at(ctl::pairList).selection, -1);
  EXPECT_FALSE(logged("предложено новое сопряжение"));
}

// Tries each of the three possible answers, so neither vouching nor pairing can get such an entry
// through step 1.
TEST_F(steps, UnpairedEntryOfUnknownTransportIsNeverConfirmed) {
  for (int answer : {button::yes, button::no, button::cancel}) {
    fresh();
    win.devices = {pairedDevice{.ID = "HID#1", .Name = "Mouse", .Transport = "HID", .Unpaired = true}};
    start();
    ui.pick(ctl::pairList, 0);
    // Assigned, not pushed, so that an answer left unused by the previous round cannot be taken in
    // this one.
    ui.answers = {answer};
    click(ctl::confirmPair);
    settle();
    EXPECT_FALSE(prep().preparation.paired);
    EXPECT_EQ(win.count("pair"), 0);
  }
  // Cancel on a BLE entry returns to the list.
  fresh();
  win.devices = {pairedDevice{.ID = "BluetoothLE#1", .Name = "S", .Transport = "BLE", .Unpaired = true}};
  start();
  ui.pick(ctl::pairList, 0);
  ui.answers = {button::cancel};
  click(ctl::confirmPair);
  // Checked without settle(), as Cancel must not start a worker in the first place.
  EXPECT_FALSE(app().busy);
  EXPECT_FALSE(prep().preparation.paired);
}

// "No" to the question about a paired scanner leaves step 1 as it was: nothing goes to Windows
// and the same row can be confirmed again.
TEST_F(steps, NoToTheConfirmQuestionChangesNothing) {
  win.add(scanner);
  start();
  ui.pick(ctl::pairList, indexOf(scanner));
  onCommand(session(), ctl::pairList, note::selChange);
  ui.answers = {button::no};
  click(ctl::confirmPair);
  // Had the click wrongly started a worker, this would let it finish, so its call would show up in
  // the counts below.
  settle();
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_TRUE(lastBox().text.ends_with("Подтвердить сканер?")) << lastBox().text;
  EXPECT_EQ(win.count("pair"), 0);
  EXPECT_EQ(rtCalls, 0);
  EXPECT_FALSE(app().busy);
  EXPECT_EQ(prep().mode, pairMode::none);
  EXPECT_FALSE(prep().preparation.paired);
  EXPECT_EQ(app().confirmedScanner, pairedDevice{});
  EXPECT_TRUE(enabled(ctl::confirmPair));

  confirm(scanner);
  EXPECT_TRUE(prep().preparation.paired);
  EXPECT_EQ(win.count("pair"), 1);
}

// A second click while the pairing runs (a double click) asks nothing and starts nothing.
TEST_F(steps, ConfirmingWhileAPairingRunsDoesNothing) {
  struct gate {
    std::promise<void> open;
    // Must be declared after open, because members are initialised in order and this one takes its
    // future from that promise.
    std::shared_future<void> opened = open.get_future().share();
    bool released = false;
    void release() {
      // Setting a promise twice throws, and release() runs both in the test and in the destructor,
      // so only the first call sets it.
      if (!std::exchange(released, true)) open.set_value();
    }
    ~gate() { release(); }  // never leaves the worker waiting
  } g;
  win.add(scanner);
  start();
  // Wraps the hook installed by fresh() and holds the worker before the scripted answer. The
  // shared_future is captured by value, so the hook does not refer to the local gate.
  ops->onPair = [inner = ops->onPair, opened = g.opened](const pairedDevice& d, bool allow, const LogSink& log) {
    opened.wait();
    return inner(d, allow, log);
  };
  ui.pick(ctl::pairList, indexOf(scanner));
  onCommand(session(), ctl::pairList, note::selChange);
  // Two answers are queued for one expected question. If the second click asked again, it would
  // use up the other one, and the size check below would find 0 instead of 1.
  ui.answers = {button::yes, button::yes};
  click(ctl::confirmPair);
  ASSERT_TRUE(app().busy);
  click(ctl::confirmPair);
  EXPECT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.answers.size(), 1u);
  EXPECT_EQ(session().workers->running(), 1);
  // Must come before settle(), which waits for the worker and would otherwise never return.
  g.release();
  settle();
  EXPECT_EQ(win.count("pair"), 1);
  EXPECT_TRUE(prep().preparation.paired);
  EXPECT_FALSE(app().busy);
}

TEST_F(steps, VersionFieldRules) {
  win.add(scanner);
  start();
  confirm(scanner);

  // The barcode commands themselves are not versions. Letter case and surrounding spaces make no
  // difference, as " Sx00 " shows.
  for (const char* command : {"SX0F", "sx32", " Sx00 "}) {
    typeVersion(command);
    EXPECT_FALSE(enabled(ctl::recordVersion)) << command;
    EXPECT_EQ(text(ctl::versionStatus), "Ожидается ответ SX32 (EN)");
  }
  typeVersion("1.2.йц");
  EXPECT_EQ(text(ctl::versionStatus), "Нужна латиница. Пересканируйте SX32.");
  EXPECT_FALSE(enabled(ctl::recordVersion));

  typeVersion("   ");
  click(ctl::recordVersion);  // the window would not send it, but recordVersion decides by itself
  EXPECT_EQ(lastBox().text, "Считайте SX32 в поле версии или вставьте латинский ответ, а не саму команду.");
  EXPECT_EQ(lastBox().flags, mb::iconWarning);
  EXPECT_EQ(prep().preparation.version, "");

  // Surrounding spaces are dropped when the version is recorded, but letter case is kept: "
  // V2.0.1 " becomes "V2.0.1".
  typeVersion("  V2.0.1 ");
  EXPECT_TRUE(enabled(ctl::recordVersion));
  click(ctl::recordVersion);
  EXPECT_EQ(prep().preparation.version, "V2.0.1");
  EXPECT_FALSE(visible(ctl::sx0fPlaceholder));

  // Editing after recording drops the version and the SX0F barcode.
  ui.invalidated.clear();
  typeVersion("V2.0.1x");
  EXPECT_EQ(prep().preparation.version, "");
  EXPECT_EQ(prep().paintedCode, "");
  EXPECT_EQ(ui.invalidated, (std::vector<rect>{lowerBarcodeArea}));
  EXPECT_TRUE(visible(ctl::sx0fPlaceholder));
  EXPECT_FALSE(enabled(ctl::advance));
  EXPECT_EQ(text(ctl::step3Status), "Сначала выполните шаги 1 и 2.");

  // After SX0F the field is frozen.
  click(ctl::recordVersion);
  // Status 4 is not a success, so the preparation stays closed without being unpaired. The checks
  // below therefore show that SX0F alone freezes the field.
  win.unpairAnswers.push_back({.status = 4});
  click(ctl::advance);
  settle();
  ASSERT_TRUE(prep().preparation.closed);
  EXPECT_FALSE(enabled(ctl::versionField));
  // typeVersion() writes the text and sends the notification even to a disabled control, so the
  // recorded version has to be protected by the handlers themselves.
  typeVersion("9.9");
  click(ctl::recordVersion);
  EXPECT_EQ(prep().preparation.version, "V2.0.1x");
}

TEST_F(steps, KeysAreRemappedOnlyInStep2) {
  auto noKeys = [](int) { return int16_t(0); };
  // Laid out like the lParam of WM_KEYDOWN: repeat count 1 in the low word and scan code 0x10, the
  // US Q key, from bit 16, which gives 0x100001.
  auto q = intptr_t(1 | (0x10 << 16));
  EXPECT_FALSE(versionKey(session(), true, kWMKeyDown, 'Q', q, noKeys).consumed);  // before step 1
  win.add(scanner);
  start();
  confirm(scanner);
  // The result is lower case although the virtual key is 'Q', because the character follows the
  // scan code and the Shift state, and Shift is up.
  EXPECT_EQ(versionKey(session(), true, kWMKeyDown, 'Q', q, noKeys).ch, 'q');
  EXPECT_FALSE(versionKey(session(), false, kWMKeyDown, 'Q', q, noKeys).consumed);  // another control
  app().busy = true;
  EXPECT_FALSE(versionKey(session(), true, kWMKeyDown, 'Q', q, noKeys).consumed);
}

TEST_F(steps, RefreshWaitsForTheControls) {
  // With one control missing, the refresh must write nothing at all, not even to the controls that
  // exist.
  ui.remove(ctl::workflowLine);
  int writes = ui.at(ctl::pairSearch).writes;
  // Busy would normally disable the search button, so finding it still enabled shows that the
  // refresh was skipped.
  app().busy = true;
  refreshPrep(session());
  EXPECT_EQ(ui.at(ctl::pairSearch).writes, writes);
  EXPECT_TRUE(enabled(ctl::pairSearch));
}

TEST_F(steps, RefreshWritesOnlyChanges) {
  win.add(scanner);
  start();
  // Brings the controls up to date first, so any write counted after this point comes from the
  // second refresh, which has nothing new to show.
  refreshPrep(session());
  std::vector<int> before;
  for (int key : {ctl::pairStatus, ctl::advance, ctl::step3Title, ctl::pairSearch, ctl::confirmPair})
    before.push_back(ui.at(key).writes);
  size_t invalidations = ui.invalidated.size();
  refreshPrep(session());
  std::vector<int> after;
  for (int key : {ctl::pairStatus, ctl::advance, ctl::step3Title, ctl::pairSearch, ctl::confirmPair})
    after.push_back(ui.at(key).writes);
  EXPECT_EQ(before, after);
  EXPECT_EQ(ui.invalidated.size(), invalidations);
}

}  // namespace
}  // namespace tavo
