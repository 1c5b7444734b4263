// morvale: turns a program's bytes into a reproducible artwork, in a window.
#include <cstdio>

#include "app/shell/run_shell.hpp"

int main(int argc, char** argv) {
  auto result = morvale::run_shell(argc, argv);
  if (!result) {
    std::fprintf(stderr, "Error: %s\n", result.error().c_str());
    return 1;
  }
  return 0;
}
