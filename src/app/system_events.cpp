#include "app/system_events.h"

#include "app/launch.h"
#include "app/log.h"
#include "app/session.h"

namespace tavo {

namespace {
constexpr uint32_t endSessionCloseApp = 0x00000001;  // ENDSESSION_CLOSEAPP: an installer's restart manager
constexpr uint32_t endSessionLogoff = 0x80000000;    // ENDSESSION_LOGOFF
}  // namespace

std::string endSessionReason(uint32_t flags) {
  if (flags & endSessionCloseApp) return "Windows закрывает программу";
  if (flags & endSessionLogoff) return "Windows завершает сеанс пользователя";
  return "Windows завершает работу";
}

void sessionEnding(scannerSession& s, uint32_t flags) {
  const std::string reason = endSessionReason(flags);
  switch (interruptUpdate(s, reason)) {
    case interruptResult::idle: appendLog(s, reason + "."); break;
    case interruptResult::beforeErase:
      appendLog(s, reason + ": обновление прервано до стирания Flash (Flash не изменялась).");
      break;
    case interruptResult::tooLate:  // not asked for: the session's end stops the writing too
    case interruptResult::duringFlash:
      appendLog(s, reason +
                       ": обновление останавливается на границе кадра. Flash записана не полностью: модуль "
                       "нужно обновить снова.");
      break;
  }
}

void systemSuspending(scannerSession& s) {
  appendLog(s, flashing(s) ? "Windows переходит в спящий режим во время записи Flash: связь с модулем будет потеряна."
                           : "Windows переходит в спящий режим.");
}

void systemResumed(scannerSession& s) { appendLog(s, "Windows вышла из спящего режима."); }

}  // namespace tavo
