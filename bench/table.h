#pragma once
// The benchmark report: one row per figure, with the baseline it was measured against in the
// same run and the goal it is held to. Nothing here fails on time; the table only says.

#include <string>
#include <vector>

namespace tavo::bench {

struct row {
  std::string figure;    // what was measured
  std::string measured;  // the figure itself, with its unit
  std::string baseline;  // what it was compared with, measured in the same run ("" for none)
  std::string ratio;     // measured against the baseline or the limit ("" for none)
  std::string goal;      // the goal, in the terms of the ratio or the figure
  int met = -1;          // 1 met, 0 missed, -1 no goal (information only)
};

std::string num(double v, int decimals);
std::string ms(double seconds);    // "0.42 ms"
std::string secs(double seconds);  // "0.271 s"
std::string mib(double bytes);     // "80.2 MiB"
std::string times(double ratio);   // "1.04 x"

void print(const std::vector<row>& rows);

}  // namespace tavo::bench
