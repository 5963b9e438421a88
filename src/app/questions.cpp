#include "app/questions.h"

#include "app/controls.h"
#include "app/session.h"
#include "base/format.h"

namespace tavo {
namespace {

std::string mac(uint64_t address) { return device{.Address = address}.MAC(); }

constexpr const char* stationWarning =
    "Подтвердите, что BIN предназначен именно для этих Bluetooth-модулей.\nСтирание Flash необратимо. Не "
    "выключайте сканеры и Bluetooth.\n\nНачать обновление?";

}  // namespace

std::string questionText(const question& q) {
  switch (q.kind) {
    case questionKind::otherMAC:
      return fmt(
          "MAC выбранного устройства отличается от шага 1.\nОжидался: %s\nОбнаружен: %s | %s\n\nПродолжайте только "
          "если точно убедились, что это тот же сканер.\nИспользовать этот адрес?",
          mac(q.expected), q.target.Name, q.target.MAC());
    case questionKind::startUpdate:
      return fmt(
          "Устройство: %s\nMAC: %s\nФайл: %s\nРазмер: %d байт\nВерсия до OTA (SX32): %s\n\nПодтвердите, что BIN "
          "предназначен именно для этого Bluetooth-модуля.\nСтирание Flash необратимо. Не выключайте сканер и "
          "Bluetooth.\n\nНачать обновление?",
          q.target.Name, q.target.MAC(), q.file, q.size, q.version);
    case questionKind::otherMACs: {
      std::string listed;
      for (const device& d : q.units) listed += "  " + d.MAC() + "\n";
      return "MAC выбранного устройства отличается от шага 1.\nОжидался: " + mac(q.expected) + "\nУказаны:\n" + listed +
             "\nПродолжайте только если точно убедились, что это сканеры, которые нужно обновить.\nИспользовать эти "
             "адреса?";
    }
    case questionKind::startList: {
      std::string listed;
      for (const device& d : q.units) listed += "  " + d.Name + " | " + d.MAC() + "\n";
      return fmt("Устройства (%d):\n%sФайл: %s\nРазмер: %d байт\n\n%s", q.units.size(), listed, q.file, q.size,
                 stationWarning);
    }
    case questionKind::startCount:
      return fmt("Будут обновлены %d сканеров, по мере обнаружения (не дольше %d с).\nФайл: %s\nРазмер: %d байт\n\n%s",
                 q.count, q.waitSeconds, q.file, q.size, stationWarning);
    case questionKind::backToSX00:
      return "Сканер из шага 1 не обнаружен.\n\nУбедитесь, что сканер включён и не подключён к другому ПК или "
             "телефону. Закройте окно Bluetooth Windows, если оно открыто.\nЕсли сканер выключен, удерживайте курок 7 "
             "секунд.\n\nВернуться к SX00 для повторного сканирования штрихкода? Сопряжение и SX32 повторять не нужно.";
  }
  return "";
}

bool ask(scannerSession& s, const question& q) {
  const bool yes = s.front.ask ? s.front.ask(q) : box(s, questionText(q), mb::question) == button::yes;
  for (const sessionObserver& o : s.observers)
    if (o.asked) o.asked(q, yes);
  return yes;
}

}  // namespace tavo
