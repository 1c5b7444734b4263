// The three native dialogs: scheduled from a click, shown after the frame by the host.
#include <array>
#include <string>
#include <vector>

#include "app/panels/export_naming.hpp"
#include "app/panels/panels.hpp"
#include "app/state/workers.hpp"

namespace morvale::app {

namespace {

// Builds the open-file request: an applications filter built from APPLICATION_EXTENSIONS comes
// first, then a catch-all "*" filter, and the dialog starts beside the current source when there
// is one.
FileDialog open_file_dialog(const std::optional<std::filesystem::path>& source_path) {
  FileDialog dialog;
  dialog.kind = DialogKind::OpenFile;
  dialog.title = std::string(OPEN_FILE_TITLE);
  DialogFilter applications{std::string(APPLICATIONS_FILTER), {}};
  for (std::string_view ext : APPLICATION_EXTENSIONS) applications.extensions.emplace_back(ext);
  dialog.filters.push_back(std::move(applications));
  dialog.filters.push_back({std::string(ALL_FILES_FILTER), {"*"}});
  dialog.start_folder = dialog_start_folder(source_path);
  return dialog;
}

}  // namespace

void choose_application_dialog(AppState& state, Host& host) {
  // The dialog runs after the frame instead of inside the click. State and host are captured by
  // reference, so both must outlive the scheduled call.
  host.run_after_frame([&state, &host] {
    const std::optional<std::filesystem::path> path =
        host.run_dialog(open_file_dialog(state.source_path));
    if (path) open_path(state, host, *path);
  });
}

void choose_folder_dialog(AppState& state, Host& host) {
  host.run_after_frame([&state, &host] {
    FileDialog dialog;
    dialog.kind = DialogKind::PickFolder;
    dialog.title = std::string(OPEN_FOLDER_TITLE);
    const std::optional<std::filesystem::path> path = host.run_dialog(dialog);
    if (path) open_path(state, host, *path);
  });
}

std::optional<std::filesystem::path> export_start_folder(const AppState& state, const Host& host) {
  // Candidates are tried in order of preference: beside the source, the last export folder,
  // Pictures, then Home. The first writable one wins; if none is writable, the last present one is
  // used.
  const std::array<std::optional<std::filesystem::path>, 4> candidates = {
      dialog_start_folder(state.source_path), state.last_export_folder,
      host.user_folder(UserFolder::Pictures), host.user_folder(UserFolder::Home)};
  return first_writable_folder(candidates, [&host](const std::filesystem::path& folder) {
    return host.can_write_into(folder);
  });
}

std::optional<std::filesystem::path> choose_export_path(
    Host& host, const std::string& proposed_name,
    const std::optional<std::filesystem::path>& start_folder) {
  FileDialog dialog;
  dialog.kind = DialogKind::SaveFile;
  dialog.title = std::string(EXPORT_TITLE);
  dialog.filters.push_back({std::string(PNG_FILTER), {"png"}});
  // The proposed name always carries ".png". The chosen path gets ".png" again only if the user's
  // name has no extension.
  dialog.proposed_name = proposed_name + ".png";
  dialog.start_folder = start_folder;
  std::optional<std::filesystem::path> chosen = host.run_dialog(dialog);
  if (!chosen) return std::nullopt;
  return with_png_extension(std::move(*chosen));
}

void request_export(AppState& state, Host& host) {
  host.run_after_frame([&state, &host] {
    // The analysis may have gone between the click and the end of the frame.
    if (!state.current_analysis || state.export_job) return;
    // The name is built from the settings as they stand when the frame ends, not as they were at
    // the click.
    const std::string name = export_file_name(*state.current_analysis, state.settings);
    std::optional<std::filesystem::path> path =
        choose_export_path(host, name, export_start_folder(state, host));
    if (!path) return;
    // The dialog's own event loop may have let frames and messages through meanwhile.
    if (!state.current_analysis || state.export_job) return;
    // The path is moved into start_export, so it must not be read after this line.
    start_export(state, host, std::move(*path));
  });
}

}  // namespace morvale::app
