#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "cli.h"
#include "simulated.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  tavo::simulatedPlatform world;
  return tavo::runCli(args, {std::cin, std::cout, std::cerr, isatty(STDOUT_FILENO) == 1}, &world);
}
