// The user's folders and whether one can be written into, for the save dialog's start.
#include <QFileInfo>
#include <QStandardPaths>

#include "app/shell/qt_paths.hpp"
#include "app/shell/shell_window.hpp"

namespace morvale::app {

std::optional<std::filesystem::path> ShellWindow::user_folder(UserFolder folder) const {
  const QString path = QStandardPaths::writableLocation(folder == UserFolder::Pictures
                                                            ? QStandardPaths::PicturesLocation
                                                            : QStandardPaths::HomeLocation);
  if (path.isEmpty()) return std::nullopt;
  return to_path(path);
}

bool ShellWindow::can_write_into(const std::filesystem::path& folder) const {
  const QFileInfo info(to_qstring(folder));
#if defined(_WIN32)
  return info.isDir() && info.isWritable();
#else
  // Making a file in a folder takes the right to enter it as well as to write it.
  return info.isDir() && info.isWritable() && info.isExecutable();
#endif
}

}  // namespace morvale::app
