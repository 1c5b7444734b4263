// morvale: turns a program's bytes into a reproducible artwork, in a window.
#include <cstdio>
#include <cstdlib>

#include "app/shell/run_shell.hpp"

int main(int argc, char** argv) {
  auto result = morvale::app::run_shell(argc, argv);
  int status = 0;
  if (!result) {
    std::fprintf(stderr, "Error: %s\n", result.error().c_str());
    status = 1;
  }
  // Workers still painting or reading end with the process: leave without running static
  // destructors under their feet (nothing is saved anywhere, so nothing is lost).
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(status);
}
