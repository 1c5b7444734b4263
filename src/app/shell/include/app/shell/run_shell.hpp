#pragma once
// The program's entry into its window: runs until the window closes.
#include <expected>
#include <string>

namespace morvale::app {

// argv[1], when given, is opened before the first frame. The error is the start-up failure.
std::expected<void, std::string> run_shell(int argc, char** argv);

}  // namespace morvale::app