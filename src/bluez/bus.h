#pragma once
// One connection to the system bus with its own event-loop thread: the matches its owner listens
// to are set up before the loop starts and live until it has stopped, so no handler runs while
// they are added or removed; calls are made from the owner's thread meanwhile (sdbus-c++ lets a
// call wait for its reply while the loop thread reads the bus). sdbus-c++ throws sdbus::Error:
// every call goes through call(), which turns it into an error with a code.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <sdbus-c++/IConnection.h>
#include <sdbus-c++/IProxy.h>
#include <sdbus-c++/Message.h>

#include "base/clock.h"
#include "base/error.h"
#include "base/format.h"
#include "base/sinks.h"
#include "bluez/values.h"

namespace tavo::bluez {

class bus {
 public:
  // The system bus; an error names what the bench lacks (errc::unreachable).
  static Result<std::unique_ptr<bus>> open();
  ~bus();
  bus(const bus&) = delete;
  bus& operator=(const bus&) = delete;

  // Before start(): a match rule and the handler of its messages (on the loop thread).
  Status match(const std::string& rule, std::function<void(sdbus::Message&)> handler);
  Status start();
  // Ends the loop; afterwards no handler runs. Once; later calls do nothing.
  void stop();

  // The proxy of one of BlueZ's objects (kept while the bus lives). sdbus-c++ may throw here (an
  // object path it refuses): call it inside call().
  sdbus::IProxy& proxy(const std::string& path);

  // Runs a D-Bus call; an sdbus-c++ exception becomes callError(name, ...).
  template <class F>
  Status call(std::string_view name, F&& f) {
    try {
      f();
      return ok();
    } catch (const sdbus::Error& e) {
      return fail(callError(name, e.getName(), e.getMessage()));
    } catch (const std::exception& e) {
      return fail(callError(name, "", e.what()));
    }
  }

  // The same, with its name and time in `log`: "BlueZ: NAME — OK (0.032 s)", or its error.
  template <class F>
  Status timed(const LogSink& log, std::string_view name, F&& f) {
    const TimePoint t0 = clock().now();
    Status s = call(name, std::forward<F>(f));
    const double secs = std::chrono::duration<double>(clock().now() - t0).count();
    if (log)
      log(s ? fmt("BlueZ: %s — OK (%.3f s)", name, secs) : fmt("BlueZ: %s — %s (%.3f s)", name, s.error().text, secs));
    return s;
  }

  // All of BlueZ's objects.
  Result<managedObjects> objects(const LogSink& log);

 private:
  bus() = default;

  std::unique_ptr<sdbus::IConnection> conn_;
  std::vector<sdbus::Slot> slots_;
  std::mutex mu_;
  std::map<std::string, std::unique_ptr<sdbus::IProxy>> proxies_;
  bool started_ = false;
  bool stopped_ = false;
};

// Match rules of BlueZ's signals.
std::string propertiesChangedUnder(const std::string& path);  // any object at or below path
std::string interfacesAddedRule();
std::string interfacesRemovedRule();
std::string bluetoothdGoneRule();  // org.bluez changes owner (bluetoothd ends or restarts)

// The arguments of PropertiesChanged.
struct changedProperties {
  std::string interface;
  properties changed;
  std::vector<std::string> invalidated;
};
changedProperties readChanged(sdbus::Message& m);

}  // namespace tavo::bluez
