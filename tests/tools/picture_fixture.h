#pragma once
// Stations as a line sees them, for the picture's tests: the unit test reads their pages as text,
// the browser test has Chromium draw them (picture_page writes them).

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>

#include "picture.h"

namespace tavo::picturefix {

using kind = pictureStage::kind;
using outcomeKind = pictureUnit::outcomeKind;

inline stationPicture run(double seconds) {
  stationPicture s;
  s.id = "20260104-175200-3f2a";
  s.start = "2026-01-04T17:52:00+03:00";
  s.end = "2026-01-04T17:53:35+03:00";
  s.seconds = seconds;
  s.host = "BENCH-07";
  s.tag = "line 3 / shift B";
  s.imageName = "TAVO_BLE_v2.4.bin";
  s.imageSize = 1048576;
  s.imageSha256 = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";
  return s;
}

inline pictureUnit unit(std::string mac, outcomeKind o) {
  pictureUnit u;
  u.mac = std::move(mac);
  u.name = "TAVO S";
  u.outcome = o;
  u.exitStatus = o == outcomeKind::failedAfterErase ? 3 : o == outcomeKind::notUpdated ? 1 : 0;
  return u;
}

// The road of an update from `from` on: connect, query, erase, write, reboot, `write` seconds of
// writing.
inline void road(pictureUnit& u, double from, double write) {
  u.stages.push_back({kind::connect, from, 2.3});
  u.stages.push_back({kind::query, from + 2.3, 0.5});
  u.stages.push_back({kind::erase, from + 2.8, 3.0});
  u.stages.push_back({kind::write, from + 5.8, write});
  u.stages.push_back({kind::reboot, from + 5.8 + write, 1.5});
  u.rebootConfirmed = true;
  u.flashTouched = true;
}

// A unit whose connection hung inside Windows until the preflight watchdog ended it.
inline pictureUnit hungUnit() {
  pictureUnit u = unit("C8:47:8C:1A:2B:3C", outcomeKind::notUpdated);
  u.stages = {{kind::search, 0, 8.2}, {kind::connect, 8.2, 35}};
  u.watchdogAlarm = true;
  u.error = "ТАЙМ-АУТ подготовки OTA (35 с без продвижения): вызов Windows не вернулся";
  return u;
}

// A unit whose link was lost while writing, found again and written to the end.
inline pictureUnit resumedUnit() {
  pictureUnit u = unit("C8:47:8C:1A:2B:3D", outcomeKind::updated);
  u.stages.push_back({kind::search, 0, 8.2});
  road(u, 10.5, 26);
  u.stages.pop_back();  // the write goes on after the resume
  u.stages.back().seconds = 25.7;
  u.stages.push_back({kind::resume, 42.0, 12.0});
  u.stages.push_back({kind::write, 54.0, 28.0});
  u.stages.push_back({kind::reboot, 82.0, 1.5});
  u.resumes = 1;
  return u;
}

// A unit whose link was lost while writing and that never came back.
inline pictureUnit failedUnit() {
  pictureUnit u = unit("C8:47:8C:1A:2B:3E", outcomeKind::failedAfterErase);
  u.name = "TAVO <b>S</b> & \"x\" <script>document.title='pwned'</script>";
  u.stages.push_back({kind::search, 0, 8.2});
  road(u, 12.8, 14);
  u.stages.pop_back();
  u.rebootConfirmed.reset();
  u.stages.push_back({kind::resume, 32.6, 60.0});
  u.error = "связь потеряна при записи; сканер не найден за 60 с";
  return u;
}

inline pictureUnit updatedUnit() {
  pictureUnit u = unit("C8:47:8C:1A:2B:3F", outcomeKind::updated);
  u.stages.push_back({kind::search, 0, 8.2});
  road(u, 15.1, 40);
  return u;
}

inline pictureUnit skippedUnit(std::string mac) {
  pictureUnit u = unit(std::move(mac), outcomeKind::skipped);
  u.end = 8.2;  // decided from the records, after the search
  return u;
}

// The four units the browser test draws: hung, resumed, failed, updated.
inline stationPicture fourUnits() {
  stationPicture s = run(95);
  s.exitStatus = 3;
  s.units = {hungUnit(), resumedUnit(), failedUnit(), updatedUnit()};
  return s;
}

// A shift's station of 40: units connect one after another, six at a time; every seventh already
// held the image, every thirteenth failed after erasing, the last was not updated.
inline stationPicture fortyUnits() {
  stationPicture s = run(0);
  double slotFree[6] = {};
  for (int i = 0; i < 40; ++i) {
    char mac[32];
    std::snprintf(mac, sizeof mac, "C8:47:8C:1A:2C:%02X", i);
    const outcomeKind o = i % 7 == 3    ? outcomeKind::skipped
                          : i % 13 == 5 ? outcomeKind::failedAfterErase
                          : i == 39     ? outcomeKind::notUpdated
                                        : outcomeKind::updated;
    if (o == outcomeKind::skipped) {
      s.units.push_back(skippedUnit(mac));
      continue;
    }
    pictureUnit u = unit(mac, o);
    u.name = "TAVO S #" + std::to_string(i + 1);
    double& free = *std::min_element(std::begin(slotFree), std::end(slotFree));
    const double from = std::max(free, 8.2 + 2.3 * i);
    u.stages.push_back({kind::search, 0, 8.2});
    if (o == outcomeKind::notUpdated) {
      u.stages.push_back({kind::connect, from, 20});
      u.error = "Не удалось подключиться: устройство недоступно";
      free = from + 20;
    } else {
      road(u, from, 40 + i % 5);
      if (o == outcomeKind::failedAfterErase) {
        u.stages.pop_back();
        u.rebootConfirmed.reset();
        u.error = "нет ответа на кадр записи за 10 с";
      }
      free = u.stages.back().start + u.stages.back().seconds;
    }
    s.seconds = std::max(s.seconds, free);
    s.units.push_back(u);
  }
  s.exitStatus = 3;
  return s;
}

}  // namespace tavo::picturefix
