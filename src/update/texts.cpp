#include "update/texts.h"

#include "base/format.h"
#include "base/overloaded.h"
#include "ble/device.h"
#include "update/worker.h"

namespace tavo {
namespace {

std::string mac(uint64_t address) { return device{.Address = address}.MAC(); }

std::string parametersText(const linkParameters& p) {
  std::string text = fmt("interval=%.2f ms, latency=%d, timeout=%d ms", p.intervalMs, p.latency, p.timeoutMs);
  if (!p.phyError.empty()) return text + "; PHY: " + p.phyError;
  return text + "; PHY TX/RX " + p.phyTx + " / " + p.phyRx;
}

}  // namespace

std::string progressText(const otaProgress& p) {
  switch (p.stage) {
    case updateStage::prepare: return "Подготовка";
    case updateStage::connect: return fmt("Подключение BLE (%d/%d)", p.attempt, connectAttempts);
    case updateStage::connectUncached: return "Подключение BLE (без кэша)";
    case updateStage::linkLost:
      // Within the status line at every DPI: the scanner's address is in the log's line of the wait.
      return fmt("Связь потеряна, ожидание сканера: ещё %d с. Не выключайте сканер!", p.secondsLeft);
    case updateStage::reconnect:
      return fmt("Повторное подключение (%d/%d). Не выключайте сканер!", p.attempt, connectAttempts);
    case updateStage::erase: return "Стирание Flash";
    case updateStage::write:
      if (p.total == 0) return "Запись прошивки";
      return fmt("Запись прошивки: %d / %d байт", p.written, p.total);
    case updateStage::reboot: return "Перезагрузка";
    case updateStage::rebootSent: return "Команда REBOOT отправлена";
  }
  return "";
}

std::string linkFactLine(const linkFact& f) {
  return std::visit(overloaded{
                        [](const linkMTU& m) {
                          return fmt("ATT MTU: %d; GATT write limit: %d; payload: %d", m.mtu, m.writeLimit, m.payload);
                        },
                        [](const linkParameters& p) {
                          const char* head = p.source == linkSource::bluez ? "BlueZ: ConnectionParameters"
                                             : p.changed                   ? "WinRT: ConnectionParametersChanged"
                                                                           : "WinRT: ConnectionParameters";
                          return std::string(head) + " " + parametersText(p);
                        },
                        [](const linkName& n) {
                          return std::string(n.source == linkSource::bluez ? "BlueZ: Device1.Name="
                                                                           : "WinRT: BluetoothLEDevice.Name=") +
                                 n.name;
                        },
                    },
                    f);
}

std::optional<std::string> factLine(const updateFact& f) {
  return std::visit(
      overloaded{
          [](const fact::line& l) -> std::optional<std::string> { return l.text; },
          [](const otaProgress&) -> std::optional<std::string> { return std::nullopt; },
          [](const linkMTU& m) -> std::optional<std::string> { return linkFactLine(m); },
          [](const linkParameters& p) -> std::optional<std::string> { return linkFactLine(p); },
          [](const linkName& n) -> std::optional<std::string> { return linkFactLine(n); },
          [](const fact::image& i) -> std::optional<std::string> {
            return fmt("BIN SHA-256: %x", std::span<const uint8_t>(i.sha256));
          },
          [](const fact::attempt& a) -> std::optional<std::string> {
            const std::string which =
                a.uncached && a.n == 0 ? std::string("без кэша GATT") : fmt("attempt %d/%d", a.n, connectAttempts);
            return fmt("Connect %s (address type %d), %s", mac(a.address), a.addressType, which);
          },
          [](const fact::attemptFailed& a) -> std::optional<std::string> { return "Connect failed: " + a.error.text; },
          [](const fact::linkReady&) -> std::optional<std::string> {
            return "OTA service найден, TX/RX и NOTIFY готовы.";
          },
          [](const fact::linkLost& l) -> std::optional<std::string> {
            return fmt("Связь потеряна на 0x%08X (%d/%d байт); повторное подключение (%d/%d)", l.flashAddress,
                       l.written, l.total, l.resume, l.of);
          },
          [](const fact::resumesExhausted& e) -> std::optional<std::string> {
            return fmt("Связь потеряна в %d-й раз: повторные подключения исчерпаны", e.losses);
          },
          [](const fact::resumed&) -> std::optional<std::string> { return std::nullopt; },
          [](const fact::rebootWatched& r) -> std::optional<std::string> {
            if (r.confirmed) return fmt("REBOOT: перезапуск подтверждён отключением модуля (через %s)", r.after);
            return fmt("REBOOT: перезапуск не подтверждён отключением: модуль на связи %s после команды", r.after);
          },
      },
      f);
}

std::optional<std::string> resumesLine(int linkLosses, int resumes) {
  if (linkLosses == 0) return std::nullopt;
  return fmt("Связь с модулем терялась во время обновления: %d раз(а); продолжено после повторного подключения: %d.",
             linkLosses, resumes);
}

}  // namespace tavo
