// tavo-bluez-module: the project's simulated scanner module (src/sim/module: its flash of pages
// that must be erased before they are written, its REBOOT check with its own checksum) served as
// a GATT peripheral through BlueZ, on an adapter of its own: the OTA service with TX (write
// without response) and RX (notify), advertised with the OTA service UUID and the scanner's name.
// The guest's roads run tavo-ota --bluez against it over emulated controllers (btvirt).
//
// Like the module, it drops the link after REBOOT (it restarts into its new firmware and no
// longer advertises the OTA service). On request it drops the link in the middle of an update and
// comes back some seconds later (--drop-after N --back-after S), optionally restarted
// (--restart-on-drop), or stops answering (--silent-after N). At its end (SIGTERM, or --seconds)
// it prints its verdict: whether the flash holds the image and whether REBOOT matched.

#include <signal.h>
#include <unistd.h>

#include <sdbus-c++/sdbus-c++.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "sim/module/module.h"

namespace {

using namespace std::chrono_literals;
using steady = std::chrono::steady_clock;
using props = std::map<std::string, sdbus::Variant>;

constexpr const char* serviceUUID = "02f00000-0000-0000-0000-00000000fe00";
constexpr const char* txUUID = "02f00000-0000-0000-0000-00000000ff01";
constexpr const char* rxUUID = "02f00000-0000-0000-0000-00000000ff02";
constexpr const char* GS = "org.bluez.GattService1";
constexpr const char* GC = "org.bluez.GattCharacteristic1";
constexpr const char* ADV = "org.bluez.LEAdvertisement1";
constexpr const char* appPath = "/tavo";
constexpr const char* servicePath = "/tavo/service0";
constexpr const char* txPath = "/tavo/service0/char0";
constexpr const char* rxPath = "/tavo/service0/char1";
constexpr const char* advPath = "/tavo/adv0";
// btvirt (BlueZ 5.66) reports an advertisement only when advertising is switched on: while no
// central is connected the advertisement is registered again this often.
constexpr auto advKick = 500ms;

std::atomic<bool> stopping{false};
extern "C" void onSignal(int) { stopping = true; }

struct options {
  std::string adapter = "hci1";
  std::string name = "TAVO S";
  std::string image;    // compared with the flash at the end
  std::string ready;    // a file written once the module advertises
  std::string verdict;  // the verdict, also into this file
  int dropAfter = -1;   // the link drops instead of the answer after this many answers
  double backAfter = 3;
  bool restartOnDrop = false;
  int silentAfter = -1;     // answers stop after this many
  double rebootDrop = 0.5;  // seconds from REBOOT to the module's restart (the link drops)
  double seconds = 600;     // the program ends by itself after this long
};

// Stamped with the guest's uptime, the clock tavo-ota's lines are read against.
void say(const std::string& adapter, const std::string& line) {
  double up = 0;
  if (FILE* f = std::fopen("/proc/uptime", "r")) {
    if (std::fscanf(f, "%lf", &up) != 1) up = 0;
    std::fclose(f);
  }
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const double wall = std::chrono::duration<double>(now).count();
  std::printf("MODULE %s: %.2f %s (wall %.3f)\n", adapter.c_str(), up, line.c_str(), wall);
  std::fflush(stdout);
}

std::optional<options> parse(int argc, char** argv) {
  options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto next = [&]() -> std::optional<std::string> {
      if (i + 1 >= argc) return std::nullopt;
      return std::string(argv[++i]);
    };
    std::optional<std::string> v = a.starts_with("--") && a != "--restart-on-drop" ? next() : std::string();
    if (!v) return std::nullopt;
    if (a == "--adapter") o.adapter = *v;
    else if (a == "--name") o.name = *v;
    else if (a == "--image") o.image = *v;
    else if (a == "--ready") o.ready = *v;
    else if (a == "--verdict") o.verdict = *v;
    else if (a == "--drop-after") o.dropAfter = std::stoi(*v);
    else if (a == "--back-after") o.backAfter = std::stod(*v);
    else if (a == "--restart-on-drop") o.restartOnDrop = true;
    else if (a == "--silent-after") o.silentAfter = std::stoi(*v);
    else if (a == "--reboot-drop") o.rebootDrop = std::stod(*v);
    else if (a == "--seconds") o.seconds = std::stod(*v);
    else return std::nullopt;
  }
  return o;
}

// The peripheral: the module, its GATT objects and what the link does.
struct peripheral {
  options opt;
  std::string adapterPath;
  tavo::scannerModule module;
  sdbus::IConnection& conn;
  std::unique_ptr<sdbus::IObject> service, tx, rx, adv;

  std::mutex mu;
  std::condition_variable cv;
  std::vector<uint8_t> value;  // RX
  bool notifying = false;
  int answers = 0;
  std::string central;  // the connected central's object on our adapter
  std::deque<std::pair<steady::time_point, std::vector<uint8_t>>> pending;
  // The link is to drop at this time (after REBOOT, or instead of an answer).
  std::optional<steady::time_point> dropAt;
  std::optional<steady::time_point> backAt;  // away (not advertising) until then
  bool rebooted = false;                     // restarted into its new firmware: no more OTA
  bool dropped = false;                      // the one loss of --drop-after happened

  peripheral(options o, sdbus::IConnection& c)
      : opt(std::move(o)), adapterPath("/org/bluez/" + opt.adapter), module(config()), conn(c) {}

  static tavo::moduleConfig config() {
    tavo::moduleConfig cfg;
    cfg.recordFrames = false;
    return cfg;
  }

  void onWrite(const std::vector<uint8_t>& frame, const props& o) {
    // TX takes writes without response only, as the module's does. bluetoothd 5.66 names no
    // "type" in the options; it asks for a write without response without awaiting a reply.
    const auto* call = static_cast<const sdbus::MethodCall*>(tx->getCurrentlyProcessedMessage());
    if (call && !call->doesntExpectReply()) {
      say(opt.adapter, "refused a write with response");
      throw sdbus::Error("org.bluez.Error.NotPermitted", "TX takes writes without response only");
    }
    std::vector<tavo::Notification> out = module.onWrite(frame);
    std::lock_guard lk(mu);
    if (auto d = o.find("device"); d != o.end() && d->second.containsValueOfType<sdbus::ObjectPath>())
      central = d->second.get<sdbus::ObjectPath>();
    if (!frame.empty() && frame[0] == 0x09) {
      rebooted = true;
      dropAt =
          steady::now() + std::chrono::duration_cast<steady::duration>(std::chrono::duration<double>(opt.rebootDrop));
      say(opt.adapter, "REBOOT received");
    }
    for (tavo::Notification& n : out) {
      ++answers;
      if (opt.silentAfter >= 0 && answers > opt.silentAfter) continue;
      if (opt.dropAfter >= 0 && !dropped && answers == opt.dropAfter + 1) {
        // The frame took effect; its answer is lost with the link.
        dropped = true;
        dropAt = steady::now();
        backAt =
            steady::now() + std::chrono::duration_cast<steady::duration>(std::chrono::duration<double>(opt.backAfter));
        if (opt.restartOnDrop) module.restart(module.flashBase() + 0x10000);
        say(opt.adapter, "dropping the link after " + std::to_string(opt.dropAfter) + " answers");
        continue;
      }
      pending.emplace_back(steady::now() + n.delay, std::move(n.bytes));
    }
    cv.notify_all();
  }

  // Sends the answers as their time comes (notifications of RX).
  void notifier() {
    std::unique_lock lk(mu);
    while (!stopping) {
      if (pending.empty()) {
        cv.wait_for(lk, 50ms);
        continue;
      }
      if (steady::now() < pending.front().first) {
        cv.wait_until(lk, pending.front().first);
        continue;
      }
      value = std::move(pending.front().second);
      pending.pop_front();
      const bool send = notifying;
      lk.unlock();
      if (send) rx->emitPropertiesChangedSignal(GC, {"Value"});
      lk.lock();
    }
  }

  void build() {
    service = sdbus::createObject(conn, servicePath);
    service->registerProperty("UUID").onInterface(GS).withGetter([] { return std::string(serviceUUID); });
    service->registerProperty("Primary").onInterface(GS).withGetter([] { return true; });
    service->finishRegistration();

    tx = sdbus::createObject(conn, txPath);
    tx->registerProperty("UUID").onInterface(GC).withGetter([] { return std::string(txUUID); });
    tx->registerProperty("Service").onInterface(GC).withGetter([] { return sdbus::ObjectPath(servicePath); });
    tx->registerProperty("Flags").onInterface(GC).withGetter(
        [] { return std::vector<std::string>{"write-without-response"}; });
    tx->registerMethod("WriteValue")
        .onInterface(GC)
        .withInputParamNames("value", "options")
        .implementedAs([this](const std::vector<uint8_t>& v, const props& o) { onWrite(v, o); });
    tx->finishRegistration();

    rx = sdbus::createObject(conn, rxPath);
    rx->registerProperty("UUID").onInterface(GC).withGetter([] { return std::string(rxUUID); });
    rx->registerProperty("Service").onInterface(GC).withGetter([] { return sdbus::ObjectPath(servicePath); });
    rx->registerProperty("Flags").onInterface(GC).withGetter([] { return std::vector<std::string>{"notify"}; });
    rx->registerProperty("Value").onInterface(GC).withGetter([this] {
      std::lock_guard lk(mu);
      return value;
    });
    rx->registerMethod("ReadValue")
        .onInterface(GC)
        .withInputParamNames("options")
        .withOutputParamNames("value")
        .implementedAs([this](const props&) {
          std::lock_guard lk(mu);
          return value;
        });
    rx->registerMethod("StartNotify").onInterface(GC).implementedAs([this] {
      std::lock_guard lk(mu);
      notifying = true;
    });
    rx->registerMethod("StopNotify").onInterface(GC).implementedAs([this] {
      std::lock_guard lk(mu);
      notifying = false;
    });
    rx->finishRegistration();

    adv = sdbus::createObject(conn, advPath);
    adv->registerProperty("Type").onInterface(ADV).withGetter([] { return std::string("peripheral"); });
    adv->registerProperty("ServiceUUIDs").onInterface(ADV).withGetter([] {
      return std::vector<std::string>{serviceUUID};
    });
    adv->registerProperty("LocalName").onInterface(ADV).withGetter([this] { return opt.name; });
    adv->registerProperty("Discoverable").onInterface(ADV).withGetter([] { return true; });
    adv->registerMethod("Release").onInterface(ADV).implementedAs([] {});
    adv->finishRegistration();
  }
};

}  // namespace

int main(int argc, char** argv) {
  std::optional<options> o = parse(argc, argv);
  if (!o) {
    std::fprintf(stderr,
                 "usage: tavo-bluez-module [--adapter hciN] [--name NAME] [--image FILE] [--ready FILE] [--verdict "
                 "FILE] [--drop-after N] [--back-after S] [--restart-on-drop] [--silent-after N] [--reboot-drop S] "
                 "[--seconds S]\n");
    return 2;
  }
  signal(SIGTERM, onSignal);
  signal(SIGINT, onSignal);
  try {
    auto conn = sdbus::createSystemBusConnection();
    conn->addObjectManager(appPath, sdbus::floating_slot);
    peripheral p(*o, *conn);
    p.build();
    conn->enterEventLoopAsync();
    auto adapter = sdbus::createProxy(*conn, "org.bluez", p.adapterPath);
    auto root = sdbus::createProxy(*conn, "org.bluez", "/");
    // Under software emulation bluetoothd can be slow to answer while other modules start:
    // each step is tried again (a registration that did arrive the first time is AlreadyExists).
    auto step = [&](const char* what, const std::function<void()>& f) {
      for (int attempt = 1;; ++attempt) {
        try {
          f();
          return;
        } catch (const sdbus::Error& e) {
          if (e.getName() == "org.bluez.Error.AlreadyExists") return;
          say(o->adapter, std::string(what) + ": " + e.getName() + " " + e.getMessage());
          if (attempt == 3) throw;
        }
      }
    };
    std::string address;
    step("Powered", [&] { adapter->setProperty("Powered").onInterface("org.bluez.Adapter1").toValue(true); });
    step("Address",
         [&] { address = adapter->getProperty("Address").onInterface("org.bluez.Adapter1").get<std::string>(); });
    step("RegisterApplication", [&] {
      adapter->callMethod("RegisterApplication")
          .onInterface("org.bluez.GattManager1")
          .withTimeout(10s)
          .withArguments(sdbus::ObjectPath(appPath), props{});
    });
    bool advertising = false;
    auto advertise = [&](bool on) {
      try {
        if (advertising)
          adapter->callMethod("UnregisterAdvertisement")
              .onInterface("org.bluez.LEAdvertisingManager1")
              .withArguments(sdbus::ObjectPath(advPath));
        advertising = false;
        if (on) {
          adapter->callMethod("RegisterAdvertisement")
              .onInterface("org.bluez.LEAdvertisingManager1")
              .withArguments(sdbus::ObjectPath(advPath), props{});
          advertising = true;
        }
      } catch (const sdbus::Error& e) {
        say(o->adapter, "advertisement: " + e.getName() + " " + e.getMessage());
      }
    };
    advertise(true);
    say(o->adapter, "ready, address " + address);
    if (!o->ready.empty()) std::ofstream(o->ready) << address << "\n";
    std::thread notifier([&] { p.notifier(); });

    const auto end =
        steady::now() + std::chrono::duration_cast<steady::duration>(std::chrono::duration<double>(o->seconds));
    auto nextKick = steady::now() + advKick;
    while (!stopping && steady::now() < end) {
      std::this_thread::sleep_for(20ms);
      std::optional<std::string> drop;
      bool away = false, done = false;
      {
        std::lock_guard lk(p.mu);
        if (p.dropAt && steady::now() >= *p.dropAt) {
          drop = p.central;
          p.dropAt.reset();
          p.pending.clear();
        }
        if (p.backAt && steady::now() >= *p.backAt) {
          p.backAt.reset();
          say(o->adapter, "back in range");
        }
        away = p.backAt.has_value();
        done = p.rebooted;
      }
      if (drop) {
        if (advertising) advertise(false);
        if (!drop->empty()) {
          try {
            auto dev = sdbus::createProxy(*conn, "org.bluez", *drop);
            dev->callMethod("Disconnect").onInterface("org.bluez.Device1");
          } catch (const sdbus::Error& e) {
            say(o->adapter, "disconnect: " + e.getName() + " " + e.getMessage());
          }
        }
        say(o->adapter, "link dropped");
      }
      if (steady::now() < nextKick) continue;
      nextKick = steady::now() + advKick;
      if (away || done) continue;
      // Only while no central is connected: a connected module does not advertise.
      std::map<sdbus::ObjectPath, std::map<std::string, props>> objects;
      try {
        root->callMethod("GetManagedObjects").onInterface("org.freedesktop.DBus.ObjectManager").storeResultsTo(objects);
      } catch (const sdbus::Error&) {
        continue;
      }
      // Only while a central discovers, and none is connected: a connected module does not
      // advertise, and an advertisement switched off and on while a central connects to it has
      // cost the connection its first ATT exchange on the emulated air.
      bool connected = false, discovering = false;
      for (const auto& [path, ifaces] : objects) {
        if (auto a = ifaces.find("org.bluez.Adapter1"); a != ifaces.end() && path != p.adapterPath) {
          auto d = a->second.find("Discovering");
          discovering = discovering || (d != a->second.end() && d->second.get<bool>());
        }
        auto d = ifaces.find("org.bluez.Device1");
        if (d == ifaces.end() || !std::string(path).starts_with(p.adapterPath + "/")) continue;
        auto c = d->second.find("Connected");
        connected = connected || (c != d->second.end() && c->second.get<bool>());
      }
      if (!connected && discovering) advertise(true);
    }
    stopping = true;
    p.cv.notify_all();
    notifier.join();
    if (advertising) advertise(false);
    conn->leaveEventLoop();

    // The verdict, against the image the central sent.
    std::vector<uint8_t> image;
    if (!o->image.empty()) {
      std::ifstream f(o->image, std::ios::binary);
      image.assign(std::istreambuf_iterator<char>(f), {});
    }
    const bool equal = !image.empty() && p.module.flashEquals(image);
    std::optional<tavo::rebootOutcome> r = p.module.reboot();
    const bool matched = r && r->lengthMatched && r->checksumMatched;
    char line[256];
    std::snprintf(line, sizeof line, "VERDICT flash-equals-image=%s reboot-matched=%s answers=%d errors=%zu",
                  equal ? "yes" : "no",
                  matched ? "yes"
                  : r     ? "no"
                          : "none",
                  p.answers, p.module.errors().size());
    say(o->adapter, line);
    for (const std::string& e : p.module.errors()) say(o->adapter, "module error: " + e);
    if (!o->verdict.empty()) std::ofstream(o->verdict) << line << "\n";
  } catch (const sdbus::Error& e) {
    std::fprintf(stderr, "MODULE %s: %s: %s\n", o->adapter.c_str(), e.getName().c_str(), e.getMessage().c_str());
    return 1;
  }
  return 0;
}
