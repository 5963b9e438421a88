#include "measure.h"

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <fcntl.h>

#include "base/clock.h"

extern char** environ;

namespace tavo::bench {

double seconds(const std::function<void()>& fn) {
  Clock& c = systemClock();
  const TimePoint t0 = c.now();
  fn();
  return std::chrono::duration<double>(c.now() - t0).count();
}

double best(int runs, const std::function<void()>& fn) {
  double b = seconds(fn);
  for (int i = 1; i < runs; ++i) b = std::min(b, seconds(fn));
  return b;
}

processRun runProcess(const std::vector<std::string>& argv) {
  processRun r;
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  Clock& c = systemClock();
  const TimePoint t0 = c.now();
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (spawned != 0) return r;
  int status = 0;
  rusage use{};
  if (wait4(pid, &status, 0, &use) != pid) return r;
  r.seconds = std::chrono::duration<double>(c.now() - t0).count();
  r.peakBytes = double(use.ru_maxrss) * 1024;
  if (WIFEXITED(status)) r.status = WEXITSTATUS(status);
  return r;
}

}  // namespace tavo::bench
