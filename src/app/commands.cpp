#include "app/commands.h"

#include "app/actions.h"
#include "app/controls.h"
#include "app/handle.h"
#include "app/browse.h"
#include "app/layout.h"
#include "app/log.h"
#include "app/launch.h"
#include "app/scan.h"
#include "app/state.h"

namespace tavo {

namespace {

bool page1Idle() { return app().currentPage == 1 && !app().busy; }

void call(const std::function<void()>& f) {
  if (f) f();
}

}  // namespace

command commandFor(int id, int n) {
  auto& s = app();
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
    case ctl::clearLog: return click && !s.busy ? clearLog : none;
    case ctl::versionField: return n == note::editChanged && s.currentPage == 1 ? refreshVersionInput : none;
    case ctl::recordVersion: return click ? recordVersion : none;
    case ctl::advance: return click ? advancePrep : none;
    case ctl::themeButton: return click ? toggleTheme : none;
    case ctl::helpLink: return click ? openHelp : none;
    case ctl::mailLink: return click ? openMail : none;
    case ctl::copyLog: return click ? copyLog : none;
    case ctl::pairInstructions: return click ? openPairingHelp : none;
    case ctl::confirmPair: return click ? confirmPair : none;
    case ctl::bluetoothSettings: return click && page1Idle() ? openBluetoothSettings : none;
    case ctl::pairList: {
      bool paired = s.hooks.paired && s.hooks.paired();
      return n == note::selChange && page1Idle() && !paired ? refreshPrep : none;
    }
    case ctl::pairSearch: return click && page1Idle() ? refreshPairing : none;
    case ctl::backToStart: return click && s.currentPage == 2 && !s.busy && s.otaSucceeded ? returnToPrep : none;
    case ctl::repeatSX00: return click ? repeatHID : none;
    default: return none;
  }
}

void runCommand(command c) {
  auto& s = app();
  auto& h = s.hooks;
  const auto& d = deploymentSettings();
  switch (c) {
    using enum command;
    case none: break;
    case startScan: tavo::startScan(); break;
    case bleListPicked:
      s.bleListPicked = true;
      refresh();
      break;
    case bleListTyped:
      s.bleListPicked = false;
      refresh();
      break;
    case browse: tavo::browse(); break;
    case startOTA: tavo::startOTA(); break;
    case saveLog: tavo::saveLog(); break;
    case clearLog: tavo::clearLog(); break;
    case refreshVersionInput: call(h.refreshVersionInput); break;
    case recordVersion: call(h.recordVersion); break;
    case advancePrep: call(h.advancePrep); break;
    case toggleTheme: call(h.toggleTheme); break;
    case openHelp: openSupport(std::string(d.helpURL)); break;
    case openMail: openSupport(std::string(d.mailLink)); break;
    case copyLog: tavo::copyLog(); break;
    case openPairingHelp: openSupport(std::string(d.pairingURL)); break;
    case confirmPair: call(h.confirmPair); break;
    case openBluetoothSettings: openSupport("ms-settings:bluetooth"); break;
    case refreshPrep: call(h.refreshPrep); break;
    case refreshPairing: call(h.refreshPairing); break;
    case returnToPrep: call(h.returnToPrep); break;
    case repeatHID: call(h.repeatHID); break;
  }
}

void onCommand(int id, int notification) { runCommand(commandFor(id, notification)); }

void onTimer() {
  handleEvents();
  if (app().hooks.updateSearchRings) app().hooks.updateSearchRings(clock().now());
}

void logStart() {
  appendLog(std::string(programTitle) + " " + programVersion +
            ". Подготовка: сопряжение → SX32 → SX0F → удаление связи → SX00 → BLE.");
}

bool closeRequested() {
  auto& s = app();
  if (!s.busy || s.watchdogFired) return true;
  box("Операция выполняется. Дождитесь завершения, не закрывайте приложение.", mb::iconWarning);
  return false;
}

bool endSessionAllowed() { return !app().busy || app().watchdogFired; }

}  // namespace tavo
