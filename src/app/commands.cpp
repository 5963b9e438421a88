#include "app/commands.h"

#include "app/actions.h"
#include "app/browse.h"
#include "app/controls.h"
#include "app/handle.h"
#include "app/launch.h"
#include "app/layout.h"
#include "app/log.h"
#include "app/pairing_flow.h"
#include "app/preparation_flow.h"
#include "app/scan.h"
#include "app/session.h"
#include "app/system_events.h"
#include "app/version_input.h"

namespace tavo {

namespace {

bool page1Idle(const scannerSession& s) { return s.app.currentPage == 1 && !s.app.busy; }

}  // namespace

command commandFor(const scannerSession& s, int id, int n) {
  const appState& a = s.app;
  using enum command;
  bool click = n == note::clicked;
  switch (id) {
    case ctl::bleSearch: return click ? startScan : none;
    case ctl::bleList:
      if (n == note::selChange || n == note::selEndOk) return bleListPicked;
      if (n == note::editChange || n == note::closeUp || n == note::selEndCancel) return bleListTyped;
      return none;
    case ctl::browse: return click ? browse : none;
    case ctl::startOTA: return click ? startOTA : none;
    case ctl::saveLog: return click ? saveLog : none;
    case ctl::clearLog: return click && !a.busy ? clearLog : none;
    case ctl::versionField: return n == note::editChanged && a.currentPage == 1 ? refreshVersionInput : none;
    case ctl::recordVersion: return click ? recordVersion : none;
    case ctl::advance: return click ? advancePrep : none;
    case ctl::themeButton: return click ? toggleTheme : none;
    case ctl::helpLink: return click ? openHelp : none;
    case ctl::mailLink: return click ? openMail : none;
    case ctl::copyLog: return click ? copyLog : none;
    case ctl::pairInstructions: return click ? openPairingHelp : none;
    case ctl::confirmPair: return click ? confirmPair : none;
    case ctl::bluetoothSettings: return click && page1Idle(s) ? openBluetoothSettings : none;
    case ctl::pairList: return n == note::selChange && page1Idle(s) && !s.prep.preparation.paired ? refreshPrep : none;
    case ctl::pairSearch: return click && page1Idle(s) ? refreshPairing : none;
    case ctl::backToStart: return click && a.currentPage == 2 && !a.busy && a.otaSucceeded ? returnToPrep : none;
    case ctl::repeatSX00: return click ? repeatHID : none;
    default: return none;
  }
}

void runCommand(scannerSession& s, command c) {
  const auto& d = deploymentSettings();
  switch (c) {
    using enum command;
    case none: break;
    case startScan: tavo::startScan(s); break;
    case bleListPicked:
      s.app.bleListPicked = true;
      refresh(s);
      break;
    case bleListTyped:
      s.app.bleListPicked = false;
      refresh(s);
      break;
    case browse: tavo::browse(s); break;
    case startOTA: tavo::startOTA(s); break;
    case saveLog: tavo::saveLog(s); break;
    case clearLog: tavo::clearLog(s); break;
    case refreshVersionInput: tavo::refreshVersionInput(s); break;
    case recordVersion: tavo::recordVersion(s); break;
    case advancePrep: tavo::advancePrep(s); break;
    case toggleTheme:
      if (s.front.toggleTheme) s.front.toggleTheme();
      break;
    case openHelp: openSupport(s, std::string(d.helpURL)); break;
    case openMail: openSupport(s, std::string(d.mailLink)); break;
    case copyLog: tavo::copyLog(s); break;
    case openPairingHelp: openSupport(s, std::string(d.pairingURL)); break;
    case confirmPair: tavo::confirmPair(s); break;
    case openBluetoothSettings: openSupport(s, "ms-settings:bluetooth"); break;
    case refreshPrep: tavo::refreshPrep(s); break;
    case refreshPairing: tavo::refreshPairing(s); break;
    case returnToPrep: tavo::returnToPrep(s); break;
    case repeatHID: tavo::repeatHID(s); break;
  }
}

void onCommand(scannerSession& s, int id, int notification) { runCommand(s, commandFor(s, id, notification)); }

void onTimer(scannerSession& s) {
  handleEvents(s);
  if (s.front.updateSearchRings) s.front.updateSearchRings(clock().now());
}

void logStart(scannerSession& s) {
  appendLog(s, std::string(programTitle) + " " + programVersion +
                   ". Подготовка: сопряжение → SX32 → SX0F → удаление связи → SX00 → BLE.");
}

bool closeRequested(scannerSession& s) {
  if (!s.app.busy || s.app.watchdogFired) return true;
  box(s, "Операция выполняется. Дождитесь завершения, не закрывайте приложение.", mb::iconWarning);
  return false;
}

bool endSessionAllowed(scannerSession& s, uint32_t flags) {
  if (s.app.watchdogFired) return true;
  if (flashing(s)) return false;
  if (s.app.busy)
    appendLog(s, endSessionReason(flags) +
                     ": Flash модуля не изменялась, остановка сейчас ничего не стоит — завершение разрешено.");
  return true;
}

}  // namespace tavo
