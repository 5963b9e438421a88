#include "app/layout.h"

#include "app/ui.h"
#include "tavo_version.h"

namespace tavo {

namespace {

constexpr fontDef fontTable[] = {
    {fontKind::normal, "Segoe UI", 15, 400},    {fontKind::header, "Segoe UI", 26, 650},
    {fontKind::small, "Segoe UI", 13, 400},     {fontKind::section, "Segoe UI", 14, 650},
    {fontKind::ringLabel, "Segoe UI", 12, 650}, {fontKind::log, "Consolas", 13, 400},
    {fontKind::warning, "Segoe UI", 13, 650},
};

// The help page, the support mail address and the pairing instructions are settings of the
// deployment, given at build time (TAVO_HELP_URL, TAVO_SUPPORT_MAIL, TAVO_PAIRING_URL); a button
// whose target is not set is hidden.
#ifndef TAVO_HELP_URL
#define TAVO_HELP_URL ""
#endif
#ifndef TAVO_SUPPORT_MAIL
#define TAVO_SUPPORT_MAIL ""
#endif
#ifndef TAVO_PAIRING_URL
#define TAVO_PAIRING_URL ""
#endif

// "https://host/path" -> "host"
constexpr std::string_view hostOf(std::string_view url) {
  const size_t scheme = url.find("://");
  if (scheme != std::string_view::npos) url.remove_prefix(scheme + 3);
  return url.substr(0, url.find_first_of("/?#"));
}

constexpr std::string_view mailAddress = TAVO_SUPPORT_MAIL;
constexpr deployment settings{
    TAVO_HELP_URL,    hostOf(TAVO_HELP_URL),
    mailAddress,      mailAddress.empty() ? std::string_view{} : std::string_view{"mailto:" TAVO_SUPPORT_MAIL},
    TAVO_PAIRING_URL,
};
static_assert(hostOf("https://a.example/x/y") == "a.example" && hostOf("") == "");

using enum fontKind;
using namespace style;
constexpr std::string_view S = "STATIC", B = "BUTTON", C = "COMBOBOX", E = "EDIT", P = "msctls_progress32";

constexpr controlRow table[] = {
    {0, 0, ctl::headerTitle, S, "SORNVAL TAVO OTA UPGRADE", 110, 16, 750, 36, ssLeft, 0, header, "Header"},
    {0, 0, ctl::subtitle, S, "Обновление внутреннего Bluetooth-модуля сканера", 111, 53, 745, 22, ssLeft, 0, small,
     "HeaderMuted"},
    {0, 0, ctl::footer, S, "v" TAVO_VERSION, 28, 704, 365, 20, ssLeft, 0, small, "Footer"},
    {0, 113, ctl::themeButton, B, "Тёмная тема", 400, 699, 145, 29, ownerButton, 0, normal, ""},
    {0, 114, ctl::helpLink, B, settings.helpHost, 557, 699, 145, 29, ownerButton, 0, normal, ""},
    {0, 115, ctl::mailLink, B, settings.mailAddress, 711, 699, 160, 29, ownerButton, 0, normal, ""},

    {1, 0, ctl::pairTitle, S, "1. СОПРЯЖЕНИЕ СКАНЕРА С ПК", 59, 117, 345, 24, ssLeft, 0, section, ""},
    {1, 119, ctl::bluetoothSettings, B, "Bluetooth Windows", 414, 112, 214, 50, ownerButton, 0, normal, ""},
    {1, 121, ctl::pairSearch, B, "Поиск", 638, 112, 214, 50, ownerButton, 0, normal, ""},
    {1, 120, ctl::pairList, C, "", 49, 174, 354, 260, dropDownList, 0, normal, "Input"},
    {1, 117, ctl::pairInstructions, B, "Инструкция по сопряжению", 414, 169, 214, 36, ownerButton, 0, normal, ""},
    {1, 118, ctl::confirmPair, B, "Подтвердить сканер", 638, 169, 214, 36, ownerButton, 0, normal, ""},
    {1, 0, ctl::pairStatus, S, "Подключите сканер по инструкции.", 49, 213, 803, 23, ssLeft, 0, small, "Muted"},
    {1, 0, ctl::versionTitle, S, "2. ОПРЕДЕЛИТЬ ВЕРСИЮ BLUETOOTH-МОДУЛЯ", 59, 265, 775, 20, ssLeft, 0, section, ""},
    {1, 0, ctl::versionHint, S, "Установите курсор в поле и считайте SX32.", 49, 296, 337, 34, ssLeft, 0, normal, ""},
    {1, 0, ctl::versionCaption, S, "Версия из ответа SX32", 49, 332, 333, 19, ssLeft, 0, small, "Muted"},
    {1, 109, ctl::versionField, E, "", 49, 353, 324, 28, versionEdit, clientEdge, normal, "Input"},
    {1, 110, ctl::recordVersion, B, "Зафиксировать версию", 49, 386, 324, 34, ownerButton, 0, normal, ""},
    {1, 0, ctl::versionStatus, S, "Ожидается сопряжение (шаг 1)", 49, 424, 324, 19, ssLeft, 0, small, "Muted"},
    {1, 0, ctl::sx32Placeholder, S, "Штрихкод SX32 откроется после\nподтверждения сопряжения с ПК.", 422, 345, 400, 50,
     ssLeft, 0, normal, "Placeholder"},
    {1, 0, ctl::step3Title, S, "2. ЗАКРЫТЬ BLUETOOTH-СОЕДИНЕНИЕ", 59, 470, 775, 20, ssLeft, 0, section, ""},
    {1, 0, ctl::step3Text, S, "После фиксации версии отсканируйте SX0F (Close Bluetooth).", 49, 505, 337, 57, ssLeft, 0,
     normal, ""},
    {1, 0, ctl::step3Status, S, "Сначала выполните шаги 1 и 2.", 49, 564, 337, 29, ssLeft, 0, small, "Muted"},
    {1, 111, ctl::advance, B, "SX0F выполнен", 49, 597, 324, 38, ownerButton, 0, normal, ""},
    {1, 0, ctl::sx0fPlaceholder, S, "Штрихкод SX0F откроется после\nфиксации версии SX32.", 422, 545, 400, 50, ssLeft,
     0, normal, "Placeholder"},
    {1, 0, ctl::workflowLine, S, "Подготовка: сопряжение → SX32 → SX0F → удаление связи → SX00", 49, 662, 575, 24,
     ssLeft, 0, small, "BackgroundMuted"},
    {1, 106, ctl::saveLog, B, "Сохранить журнал", 638, 658, 214, 29, ownerButton, 0, normal, ""},

    {2, 0, ctl::searchTitle, S, "4. ПОИСК BLE-УСТРОЙСТВ", 59, 117, 345, 24, ssLeft, 0, section, ""},
    {2, 123, ctl::repeatSX00, B, "Повторить SX00", 638, 112, 214, 32, ownerButton, 0, normal, ""},
    {2, 102, ctl::bleList, C, "", 49, 162, 578, 260, dropDown, 0, normal, "Input"},
    {2, 101, ctl::bleSearch, B, "Поиск BLE", 638, 150, 214, 50, ownerButton, 0, normal, ""},
    {2, 0, ctl::otaHint, S, "[OTA] — UUID обновления в BLE-анонсе. Для OTA сканер должен быть обнаружен при поиске.",
     49, 208, 800, 20, ssLeft, 0, small, "Muted"},
    {2, 0, ctl::updateTitle, S, "5. ОБНОВЛЕНИЕ ПРОШИВКИ", 59, 258, 780, 22, ssLeft, 0, section, ""},
    {2, 0, ctl::firmwarePath, E, "", 49, 282, 578, 30, pathEdit, clientEdge, normal, "Input"},
    {2, 103, ctl::browse, B, "Выбрать BIN...", 638, 281, 214, 32, ownerButton, 0, normal, ""},
    {2, 0, ctl::firmwareInfo, S, "Файл не выбран", 49, 317, 804, 20, ssLeft, 0, small, "Muted"},
    {2, 104, ctl::startOTA, B, "Обновить прошивку", 49, 341, 218, 36, ownerButton, 0, normal, ""},
    {2, 105, ctl::verbose, B, "Подробный BLE-лог", 284, 344, 230, 29, checkBox, 0, small, ""},
    {2, 0, ctl::otaWarning, S, "Не выключать при OTA!", 655, 349, 198, 22, ssLeft, 0, small, "Warning"},
    {2, 122, ctl::backToStart, B, "Вернуться к началу", 548, 341, 304, 36, ownerButton, 0, normal, ""},
    {2, 0, ctl::statusLine, S, "Готово к поиску BLE", 49, 385, 715, 22, ssLeft, 0, normal, ""},
    {2, 0, ctl::percentLabel, S, "0%", 776, 385, 76, 22, ssRight, 0, normal, ""},
    {2, 0, ctl::progressBar, P, "", 49, 413, 803, 12, smoothBar, 0, none, ""},
    {2, 0, ctl::logTitle, S, "ЖУРНАЛ СОБЫТИЙ", 59, 463, 405, 22, ssLeft, 0, section, ""},
    {2, 107, ctl::clearLog, B, "Очистить", 487, 459, 102, 29, ownerButton, 0, normal, ""},
    {2, 116, ctl::copyLog, B, "Копировать", 598, 459, 118, 29, ownerButton, 0, normal, ""},
    {2, 106, ctl::saveLogPage2, B, "Сохранить...", 725, 459, 127, 29, ownerButton, 0, normal, ""},
    {2, 0, ctl::logView, E, "", 49, 496, 803, 163, logEdit, 0, log, "Log"},
};

}  // namespace

std::span<const fontDef> fonts() { return fontTable; }

std::span<const controlRow> controlTable() { return table; }

const controlRow* controlRowOf(int key) {
  for (const auto& c : table)
    if (c.key == key) return &c;
  return nullptr;
}

const deployment& deploymentSettings() { return settings; }

}  // namespace tavo
