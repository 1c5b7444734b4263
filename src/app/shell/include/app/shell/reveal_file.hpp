#pragma once
// "Show in folder" on the desktop: the file selected in the file manager. Needs a running
// QCoreApplication; returns at once. `on_failure` runs (at once or later, on the thread of the
// event loop) when no file manager could be asked: the bus's FileManager1 did not answer and
// the folder could not be handed to xdg-open either.
#include <filesystem>
#include <functional>

namespace morvale::app {

void reveal_in_file_manager(const std::filesystem::path& file, std::function<void()> on_failure);

}  // namespace morvale::app