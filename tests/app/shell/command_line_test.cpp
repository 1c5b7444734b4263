// The command line read before any window: what each first argument asks for.
#include "app/shell/command_line.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/shell/window_fit.hpp"

namespace morvale::app {
namespace {

// The vector holds the arguments that follow the program's own name: the first entry of each case
// is the path opened or the option read.
CommandLine read(std::vector<const char*> args) { return read_command_line(args); }

// Yields the start path only when the result is an OpenWindow; any other result records a failure
// but lets the test go on, returning no path.
std::optional<std::filesystem::path> opened(const CommandLine& command) {
  const auto* open = std::get_if<OpenWindow>(&command);
  EXPECT_NE(open, nullptr);
  return open ? open->start_path : std::nullopt;
}

// After "--" the next argument is taken as the path even when it starts with a dash, and anything
// after the path, including options, is not read; a lone "--" opens nothing, while a second "--"
// becomes the path.
TEST(CommandLine, OpensThePathItIsGivenAndIgnoresTheRest) {
  const struct {
    std::vector<const char*> args;
    std::optional<std::filesystem::path> path;
  } cases[] = {
      {{}, std::nullopt},
      {{"/usr/bin/bash"}, "/usr/bin/bash"},
      {{"app.exe", "--version", "more"}, "app.exe"},
      {{"-"}, "-"},  // a lone dash is a file name
      {{"--", "-dashed"}, "-dashed"},
      {{"--", "--version"}, "--version"},
      {{"--", "--", "x"}, "--"},
      {{"--"}, std::nullopt},
  };
  // The failure message names the first argument, or "(none)" for an empty list.
  for (const auto& c : cases) {
    EXPECT_EQ(opened(read(c.args)), c.path) << (c.args.empty() ? "(none)" : c.args.front());
  }
}

// Help wins even with a path after it, and both of its spellings give the same usage text.
TEST(CommandLine, VersionAndHelpPrintWithoutAWindow) {
  const CommandLine version = read({"--version"});
  ASSERT_TRUE(std::holds_alternative<PrintAndExit>(version));
  EXPECT_EQ(std::get<PrintAndExit>(version).text, "morvale 1.0.1\n");
  for (const char* help : {"--help", "-h"}) {
    const CommandLine command = read({help, "file"});
    ASSERT_TRUE(std::holds_alternative<PrintAndExit>(command)) << help;
    EXPECT_TRUE(std::get<PrintAndExit>(command).text.starts_with("Usage: morvale [PATH]\n"));
  }
}

// Options match only whole, so "--version=1" is unknown; newlines and escape bytes in the option
// come back as escape sequences, keeping the message to one line.
TEST(CommandLine, AnUnknownOptionIsOneEscapedLine) {
  const struct {
    const char* arg;
    const char* message;
  } cases[] = {
      {"--frob", "unknown option '--frob' (try --help)"},
      {"-v", "unknown option '-v' (try --help)"},
      {"--version=1", "unknown option '--version=1' (try --help)"},
      {"--a\nb", "unknown option '--a\\nb' (try --help)"},
      {"-\x1b[2J", "unknown option '-\\x1b[2J' (try --help)"},
  };
  for (const auto& c : cases) {
    const CommandLine command = read({c.arg, "file"});
    ASSERT_TRUE(std::holds_alternative<CommandLineError>(command)) << c.arg;
    EXPECT_EQ(std::get<CommandLineError>(command).message, c.message);
  }
}

// Each side of the wanted size and of the minimum is cut to the available side. For 1024 × 600
// that gives 1024 × 600 and a minimum of 1000 × 600. A zero available size leaves both sizes
// untouched.
TEST(WindowFit, OpensAtMostAtTheAvailableSizeAndKeepsTheMinimumWhereItFits) {
  const Extent wanted{1360, 880}, minimum{1000, 660};
  const struct {
    Extent available;
    WindowSizes sizes;
  } cases[] = {
      {{1600, 1000}, {{1360, 880}, {1000, 660}}},
      {{1280, 800}, {{1280, 800}, {1000, 660}}},  // 2560 × 1600 at scale 2
      {{1024, 600}, {{1024, 600}, {1000, 600}}},
      {{800, 1200}, {{800, 880}, {800, 660}}},
      {{1360, 880}, {{1360, 880}, {1000, 660}}},
      {{0, 0}, {{1360, 880}, {1000, 660}}},  // no screen known
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fit_window(wanted, minimum, c.available), c.sizes)
        << c.available.width << " x " << c.available.height;
  }
}

}  // namespace
}  // namespace morvale::app
