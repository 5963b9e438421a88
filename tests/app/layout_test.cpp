// The window's controls where the design places them: every control of both pages with its page,
// window id, class, first text, place and size in 96-DPI units, style, font and colour role, in
// the order they are made; and the fonts they use. Only the window roads under Wine look at the
// window itself: a place typed wrong shows here, in milliseconds.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/layout.h"
#include "base/format.h"
#include "render/controls.h"
#include "tavo_version.h"

namespace tavo {
namespace {

struct placed {
  int page, id, key;
  std::string_view cls, text;
  int x, y, w, h;
  uint32_t style, exStyle;
  fontKind font;
  std::string_view role;
};

constexpr uint32_t owner = 0x0001000B, left = 0x0, right = 0x2;
using enum fontKind;

const placed kDesign[] = {
    {0, 0, ctl::headerTitle, "STATIC", "SORNVAL TAVO OTA UPGRADE", 110, 16, 750, 36, left, 0, header, "Header"},
    {0, 0, ctl::subtitle, "STATIC", "Обновление внутреннего Bluetooth-модуля сканера", 111, 53, 745, 22, left, 0, small,
     "HeaderMuted"},
    {0, 0, ctl::footer, "STATIC", "v" TAVO_VERSION, 28, 704, 365, 20, left, 0, small, "Footer"},
    {0, 113, ctl::themeButton, "BUTTON", "Тёмная тема", 400, 699, 145, 29, owner, 0, normal, ""},
    {0, 114, ctl::helpLink, "BUTTON", "", 557, 699, 145, 29, owner, 0, normal, ""},
    {0, 115, ctl::mailLink, "BUTTON", "", 711, 699, 160, 29, owner, 0, normal, ""},
    {1, 0, ctl::pairTitle, "STATIC", "1. СОПРЯЖЕНИЕ СКАНЕРА С ПК", 59, 117, 345, 24, left, 0, section, ""},
    {1, 119, ctl::bluetoothSettings, "BUTTON", "Bluetooth Windows", 414, 112, 214, 50, owner, 0, normal, ""},
    {1, 121, ctl::pairSearch, "BUTTON", "Поиск", 638, 112, 214, 50, owner, 0, normal, ""},
    {1, 120, ctl::pairList, "COMBOBOX", "", 49, 174, 354, 260, 0x00210003, 0, normal, "Input"},
    {1, 117, ctl::pairInstructions, "BUTTON", "Инструкция по сопряжению", 414, 169, 214, 36, owner, 0, normal, ""},
    {1, 118, ctl::confirmPair, "BUTTON", "Подтвердить сканер", 638, 169, 214, 36, owner, 0, normal, ""},
    {1, 0, ctl::pairStatus, "STATIC", "Подключите сканер по инструкции.", 49, 213, 803, 23, left, 0, small, "Muted"},
    {1, 0, ctl::versionTitle, "STATIC", "2. ОПРЕДЕЛИТЬ ВЕРСИЮ BLUETOOTH-МОДУЛЯ", 59, 265, 775, 20, left, 0, section,
     ""},
    {1, 0, ctl::versionHint, "STATIC", "Установите курсор в поле и считайте SX32.", 49, 296, 337, 34, left, 0, normal,
     ""},
    {1, 0, ctl::versionCaption, "STATIC", "Версия из ответа SX32", 49, 332, 333, 19, left, 0, small, "Muted"},
    {1, 109, ctl::versionField, "EDIT", "", 49, 353, 324, 28, 0x00010080, 0x200, normal, "Input"},
    {1, 110, ctl::recordVersion, "BUTTON", "Зафиксировать версию", 49, 386, 324, 34, owner, 0, normal, ""},
    {1, 0, ctl::versionStatus, "STATIC", "Ожидается сопряжение (шаг 1)", 49, 424, 324, 19, left, 0, small, "Muted"},
    {1, 0, ctl::sx32Placeholder, "STATIC", "Штрихкод SX32 откроется после\nподтверждения сопряжения с ПК.", 422, 345,
     400, 50, left, 0, normal, "Placeholder"},
    {1, 0, ctl::step3Title, "STATIC", "2. ЗАКРЫТЬ BLUETOOTH-СОЕДИНЕНИЕ", 59, 470, 775, 20, left, 0, section, ""},
    {1, 0, ctl::step3Text, "STATIC", "После фиксации версии отсканируйте SX0F (Close Bluetooth).", 49, 505, 337, 57,
     left, 0, normal, ""},
    {1, 0, ctl::step3Status, "STATIC", "Сначала выполните шаги 1 и 2.", 49, 564, 337, 29, left, 0, small, "Muted"},
    {1, 111, ctl::advance, "BUTTON", "SX0F выполнен", 49, 597, 324, 38, owner, 0, normal, ""},
    {1, 0, ctl::sx0fPlaceholder, "STATIC", "Штрихкод SX0F откроется после\nфиксации версии SX32.", 422, 545, 400, 50,
     left, 0, normal, "Placeholder"},
    {1, 0, ctl::workflowLine, "STATIC", "Подготовка: сопряжение → SX32 → SX0F → удаление связи → SX00", 49, 662, 575,
     24, left, 0, small, "BackgroundMuted"},
    {1, 106, ctl::saveLog, "BUTTON", "Сохранить журнал", 638, 658, 214, 29, owner, 0, normal, ""},
    {2, 0, ctl::searchTitle, "STATIC", "4. ПОИСК BLE-УСТРОЙСТВ", 59, 117, 345, 24, left, 0, section, ""},
    {2, 123, ctl::repeatSX00, "BUTTON", "Повторить SX00", 638, 112, 214, 32, owner, 0, normal, ""},
    {2, 102, ctl::bleList, "COMBOBOX", "", 49, 162, 578, 260, 0x00210042, 0, normal, "Input"},
    {2, 101, ctl::bleSearch, "BUTTON", "Поиск BLE", 638, 150, 214, 50, owner, 0, normal, ""},
    {2, 0, ctl::otaHint, "STATIC",
     "[OTA] — UUID обновления в BLE-анонсе. Для OTA сканер должен быть обнаружен при поиске.", 49, 208, 800, 20, left,
     0, small, "Muted"},
    {2, 0, ctl::updateTitle, "STATIC", "5. ОБНОВЛЕНИЕ ПРОШИВКИ", 59, 258, 780, 22, left, 0, section, ""},
    {2, 0, ctl::firmwarePath, "EDIT", "", 49, 282, 578, 30, 0x00010880, 0x200, normal, "Input"},
    {2, 103, ctl::browse, "BUTTON", "Выбрать BIN...", 638, 281, 214, 32, owner, 0, normal, ""},
    {2, 0, ctl::firmwareInfo, "STATIC", "Файл не выбран", 49, 317, 804, 20, left, 0, small, "Muted"},
    {2, 104, ctl::startOTA, "BUTTON", "Обновить прошивку", 49, 341, 218, 36, owner, 0, normal, ""},
    {2, 105, ctl::verbose, "BUTTON", "Подробный BLE-лог", 284, 344, 230, 29, 0x00010003, 0, small, ""},
    {2, 0, ctl::otaWarning, "STATIC", "Не выключать при OTA!", 655, 349, 198, 22, left, 0, small, "Warning"},
    {2, 122, ctl::backToStart, "BUTTON", "Вернуться к началу", 548, 341, 304, 36, owner, 0, normal, ""},
    {2, 0, ctl::statusLine, "STATIC", "Готово к поиску BLE", 49, 385, 715, 22, left, 0, normal, ""},
    {2, 0, ctl::percentLabel, "STATIC", "0%", 776, 385, 76, 22, right, 0, normal, ""},
    {2, 0, ctl::progressBar, "msctls_progress32", "", 49, 413, 803, 12, 0x1, 0, none, ""},
    {2, 0, ctl::logTitle, "STATIC", "ЖУРНАЛ СОБЫТИЙ", 59, 463, 405, 22, left, 0, section, ""},
    {2, 107, ctl::clearLog, "BUTTON", "Очистить", 487, 459, 102, 29, owner, 0, normal, ""},
    {2, 116, ctl::copyLog, "BUTTON", "Копировать", 598, 459, 118, 29, owner, 0, normal, ""},
    {2, 106, ctl::saveLogPage2, "BUTTON", "Сохранить...", 725, 459, 127, 29, owner, 0, normal, ""},
    {2, 0, ctl::logView, "EDIT", "", 49, 496, 803, 163, 0x00210844, 0, log, "Log"},
};

std::string describe(const controlRow& c) {
  return fmt("page %d id %d %s \"%s\" %d,%d %dx%d style 0x%08X ex 0x%X font %d role %s", c.page, c.id, c.cls, c.text,
             c.x, c.y, c.w, c.h, c.style, c.exStyle, int(c.font), c.role);
}
std::string describe(const placed& p, std::string_view text) {
  return describe(controlRow{p.page, p.id, p.key, p.cls, text, p.x, p.y, p.w, p.h, p.style, p.exStyle, p.font, p.role});
}

TEST(layout, EveryControlWhereTheDesignPlacesIt) {
  const std::span<const controlRow> table = controlTable();
  ASSERT_EQ(table.size(), std::size(kDesign));
  for (size_t i = 0; i < table.size(); ++i) {
    const placed& want = kDesign[i];
    // The help page's host and the support mail address are the deployment's.
    const std::string_view text = want.key == ctl::helpLink   ? deploymentSettings().helpHost
                                  : want.key == ctl::mailLink ? deploymentSettings().mailAddress
                                                              : want.text;
    EXPECT_EQ(table[i].key, want.key) << "row " << i;
    EXPECT_EQ(describe(table[i]), describe(want, text)) << "row " << i;
  }
}

TEST(layout, TheFontsOfTheControls) {
  struct font {
    fontKind kind;
    std::string_view face;
    int size, weight;
  } want[] = {
      {normal, "Segoe UI", 15, 400},  {header, "Segoe UI", 26, 650},    {small, "Segoe UI", 13, 400},
      {section, "Segoe UI", 14, 650}, {ringLabel, "Segoe UI", 12, 650}, {log, "Consolas", 13, 400},
      {warning, "Segoe UI", 13, 650},
  };
  const std::span<const fontDef> got = fonts();
  ASSERT_EQ(got.size(), std::size(want));
  for (const font& f : want) {
    const auto it = std::ranges::find(got, f.kind, &fontDef::kind);
    ASSERT_NE(it, got.end()) << int(f.kind);
    EXPECT_EQ(fmt("%s %d %d", it->face, it->size, it->weight), fmt("%s %d %d", f.face, f.size, f.weight))
        << int(f.kind);
  }
}

}  // namespace
}  // namespace tavo
