#pragma once
// "Show in folder" on the desktop: the file selected in the file manager. Needs a running
// QCoreApplication; returns at once and never reports a failure.
#include <filesystem>

namespace morvale {

void reveal_in_file_manager(const std::filesystem::path& file);

}  // namespace morvale
