#include "table.h"

#include <algorithm>
#include <cstdio>

namespace tavo::bench {
namespace {

// Column widths count code points, so the table stays aligned whatever the texts.
size_t width(const std::string& s) {
  return size_t(
      std::count_if(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string padded(const std::string& s, size_t w) { return s + std::string(w > width(s) ? w - width(s) : 0, ' '); }

}  // namespace

std::string num(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

std::string ms(double seconds) { return num(seconds * 1e3, seconds < 1e-3 ? 3 : 2) + " ms"; }
std::string secs(double seconds) { return num(seconds, 3) + " s"; }
std::string mib(double bytes) { return num(bytes / (1 << 20), 1) + " MiB"; }
std::string times(double ratio) { return num(ratio, 2) + " x"; }

void print(const std::vector<row>& rows) {
  const std::vector<std::string> head = {"figure", "measured", "baseline (same run)", "ratio", "goal", "met"};
  auto cells = [](const row& r) {
    return std::vector<std::string>{r.figure, r.measured, r.baseline,
                                    r.ratio,  r.goal,     r.met < 0 ? "-" : r.met ? "yes" : "NO"};
  };
  std::vector<size_t> w(head.size());
  for (size_t i = 0; i < head.size(); ++i) w[i] = width(head[i]);
  for (const row& r : rows) {
    auto c = cells(r);
    for (size_t i = 0; i < c.size(); ++i) w[i] = std::max(w[i], width(c[i]));
  }
  auto line = [&](const std::vector<std::string>& c) {
    std::string out;
    for (size_t i = 0; i < c.size(); ++i) out += (i ? " | " : "") + padded(c[i], w[i]);
    std::printf("%s\n", out.c_str());
  };
  line(head);
  std::string rule;
  for (size_t i = 0; i < w.size(); ++i) rule += (i ? "-+-" : "") + std::string(w[i], '-');
  std::printf("%s\n", rule.c_str());
  for (const row& r : rows) line(cells(r));
  std::fflush(stdout);
}

}  // namespace tavo::bench
