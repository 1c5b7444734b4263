#pragma once
// The program's entry into its window: runs until the window closes.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace morvale::app {

// The start path, when given, is opened before the first frame; the program's name is all of
// the command line Qt sees. The error is the start-up failure.
std::expected<void, std::string> run_shell(std::optional<std::filesystem::path> start_path,
                                           char* program_name);

}  // namespace morvale::app