#pragma once
// What the program is asked on its command line, read before any window or display is needed.
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <variant>

namespace morvale::app {

// Open the window, with the path to open at once when one was given.
struct OpenWindow {
  std::optional<std::filesystem::path> start_path;
};
// Print the text on standard output and end with status 0.
struct PrintAndExit {
  std::string text;
};
// Print "Error: " and the message on standard error and end with status 1.
struct CommandLineError {
  std::string message;
};
using CommandLine = std::variant<OpenWindow, PrintAndExit, CommandLineError>;

// The arguments after the program's name. The first decides: "--version", "--help" (or "-h"),
// "--" (the next argument is the path, whatever it starts with), another argument starting
// with "-" (an unknown option), or the path itself ("-" alone is a path). Arguments after the
// path are ignored.
CommandLine read_command_line(std::span<const char* const> args);

// The text of --help.
std::string usage_text();

}  // namespace morvale::app
