#include "ota/guard.h"

namespace tavo {

void connectGuard::touch(TimePoint now, const std::string& s) {
  std::lock_guard lk(mu);
  if (state == guardArmed && now - last < limit) {
    last = now;
    stage = s;
  }
}

std::pair<std::string, bool> connectGuard::expire(TimePoint now) {
  std::lock_guard lk(mu);
  if (state == guardArmed && now - last >= limit) {
    state = guardExpired;
    return {stage, true};
  }
  return {std::string(), false};
}

bool connectGuard::allowed(TimePoint now) {
  std::lock_guard lk(mu);
  if (state == guardArmed && now - last < limit) {
    state = guardAllowed;
    return true;
  }
  return false;
}

bool connectGuard::stopped() {
  std::lock_guard lk(mu);
  return state == guardExpired;
}

bool connectGuard::permitted() {
  std::lock_guard lk(mu);
  return state == guardAllowed;
}

void connectGuard::stop() {
  std::lock_guard lk(mu);
  if (state == guardArmed) state = guardStopped;
}

bool connectGuard::interrupt() {
  std::lock_guard lk(mu);
  if (state == guardArmed) state = guardStopped;
  return state != guardAllowed;
}

}  // namespace tavo
