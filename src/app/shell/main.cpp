// morvale: turns a program's bytes into a reproducible artwork, in a window.
#include <cstdio>
#include <cstdlib>
#include <span>
#include <variant>

#include "app/shell/command_line.hpp"
#include "app/shell/run_shell.hpp"
#include "platform/file_write.hpp"
#include "platform/pool.hpp"

namespace {

// Workers still painting or reading end with the process: leave without running static
// destructors under their feet (nothing is saved anywhere, so nothing is lost).
[[noreturn]] void leave(int status) {
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(status);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace morvale::app;
  const std::span<const char* const> args(argv + (argc > 0 ? 1 : 0),
                                          static_cast<std::size_t>(argc > 1 ? argc - 1 : 0));
  CommandLine command = read_command_line(args);
  if (const auto* print = std::get_if<PrintAndExit>(&command)) {
    std::fputs(print->text.c_str(), stdout);
    leave(0);
  }
  if (const auto* error = std::get_if<CommandLineError>(&command)) {
    std::fprintf(stderr, "Error: %s\n", error->message.c_str());
    leave(1);
  }
  // An export past the file-size limit is then an error shown in the window, not its end.
  morvale::platform::report_file_size_limit_as_error();
  // Before memory can run short: the pool ends the process when it cannot start a thread.
  morvale::platform::pool::start_workers();
  char fallback_name[] = "morvale";
  auto result = run_shell(std::move(std::get<OpenWindow>(command).start_path),
                          argc > 0 && argv[0] ? argv[0] : fallback_name);
  if (!result) {
    std::fprintf(stderr, "Error: %s\n", result.error().c_str());
    leave(1);
  }
  leave(0);
}
