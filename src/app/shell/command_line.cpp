/*
 * Turns the arguments into one outcome: open the window with an optional path, print text and
 * exit, or report an error. Only the first argument decides, and a second is read only after "--".
 */
#include "app/shell/command_line.hpp"

#include <string_view>

#include "platform/message_text.hpp"
#include "platform/program.hpp"

namespace morvale::app {

std::string usage_text() {
  const std::string name(platform::PROGRAM_NAME);
  return "Usage: " + name + " [PATH]\n" + "       " + name + " -- PATH\n" +
         "Opens a window that paints a file's or folder's bytes as a reproducible artwork;\n"
         "PATH is opened at once. Use -- before a PATH that starts with \"-\".\n"
         "\n"
         "  -h, --help  print this help and exit\n"
         "  --version   print the version and exit\n";
}

CommandLine read_command_line(std::span<const char* const> args) {
  // A missing or null first argument opens the window with no path.
  if (args.empty() || args.front() == nullptr) return OpenWindow{};
  const std::string_view first = args.front();
  if (first == "--") {
    // "--" alone opens the window without a path. Any argument after args[1] is ignored.
    if (args.size() < 2 || args[1] == nullptr) return OpenWindow{};
    return OpenWindow{std::filesystem::path(args[1])};
  }
  if (first == "--version") {
    return PrintAndExit{std::string(platform::PROGRAM_NAME) + " " +
                        std::string(platform::PROGRAM_VERSION) + "\n"};
  }
  if (first == "--help" || first == "-h") return PrintAndExit{usage_text()};
  // A lone "-" is longer than nothing but not than one, so it opens as a path. Longer dashed words
  // are errors, escaped for the message.
  if (first.size() > 1 && first.front() == '-') {
    return CommandLineError{"unknown option '" + platform::escape_for_message(first) +
                            "' (try --help)"};
  }
  return OpenWindow{std::filesystem::path(first)};
}

}  // namespace morvale::app
