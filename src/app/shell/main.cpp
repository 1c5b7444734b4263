// morvale: turns a program's bytes into a reproducible artwork, in a window.
#include <cstdio>
#include <cstdlib>

#include "app/shell/run_shell.hpp"
#include "platform/file_write.hpp"
#include "platform/pool.hpp"

int main(int argc, char** argv) {
  // An export past the file-size limit is then an error shown in the window, not its end.
  morvale::platform::report_file_size_limit_as_error();
  // Before memory can run short: the pool ends the process when it cannot start a thread.
  morvale::platform::pool::start_workers();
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
