#include "app/shell/run_shell.hpp"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QSettings>
#include <QSurfaceFormat>
#include <QTemporaryDir>

#include <filesystem>
#include <optional>

#include "app/make_app.hpp"
#include "app/shell/display_check.hpp"
#include "app/shell/opengl_check.hpp"
#include "app/shell/shell_window.hpp"
#include "app/shell/window_fit.hpp"
#include "platform/background_priority.hpp"
#include "platform/program.hpp"

namespace morvale::app {

namespace {

constexpr int WINDOW_WIDTH = 1360;
constexpr int WINDOW_HEIGHT = 880;
constexpr int MIN_WIDTH = 1000;
constexpr int MIN_HEIGHT = 660;

QIcon window_icon() {
  const RgbaImage logo = logo_image(WINDOW_ICON_SIZE);
  const QImage view(logo.pixels.data(), static_cast<int>(logo.width), static_cast<int>(logo.height),
                    static_cast<qsizetype>(logo.width * 4), QImage::Format_RGBA8888);
  return QIcon(QPixmap::fromImage(view.copy()));
}

// Qt's file dialog keeps its history (the last folder, the columns) in the user's QtProject.conf
// through QSettings: point every user-scope setting at a private folder that goes with the run,
// so that nothing of it outlives the window. Without that folder, a path below a device, which
// can never become a folder, makes every write fail instead.
void keep_settings_in(const QTemporaryDir& folder) {
  const QString path = folder.isValid() ? folder.path() : QStringLiteral("/dev/null/morvale");
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, path);
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, path);
}

// At most the screen's available size, which a high scale factor can make smaller than the
// window wants.
void size_to_screen(ShellWindow& window) {
  Extent available;
  if (const QScreen* screen = window.screen()) {
    available = {screen->availableSize().width(), screen->availableSize().height()};
  }
  const WindowSizes sizes =
      fit_window({WINDOW_WIDTH, WINDOW_HEIGHT}, {MIN_WIDTH, MIN_HEIGHT}, available);
  window.resize(sizes.size.width, sizes.size.height);
  window.setMinimumSize(QSize(sizes.minimum.width, sizes.minimum.height));
}

}  // namespace

std::expected<void, std::string> run_shell(std::optional<std::filesystem::path> start_path,
                                           char* program_name) {
  if (auto reason = unreachable_display()) return std::unexpected(*reason);

  QSurfaceFormat format;
  format.setRenderableType(QSurfaceFormat::OpenGL);
  format.setVersion(3, 3);
  format.setProfile(QSurfaceFormat::CoreProfile);
  format.setAlphaBufferSize(8);
  QSurfaceFormat::setDefaultFormat(format);

  // Qt keeps references to argc and argv for the application's lifetime; give it only the
  // program name, so that no argument of ours is read as a Qt option.
  int qt_argc = 1;
  char* qt_argv[] = {program_name, nullptr};
  const QTemporaryDir settings_folder(QDir::tempPath() +
                                      QStringLiteral("/morvale-settings-XXXXXX"));
  keep_settings_in(settings_folder);
  QApplication app(qt_argc, qt_argv);
  if (auto reason = missing_opengl()) return std::unexpected(*reason);
  QApplication::setApplicationName(QString::fromUtf8(platform::PROGRAM_NAME));
  QApplication::setApplicationVersion(QString::fromUtf8(platform::PROGRAM_VERSION));
  // The installed desktop entry's name: Wayland compositors take it as the app id and find the
  // menu entry and its icon through it. On X11 the window keeps WM_CLASS "morvale", "morvale",
  // which the entry's StartupWMClass names.
  QGuiApplication::setDesktopFileName(QString::fromUtf8(platform::DESKTOP_ID));

  // The pool's threads yield to the window's frames while they fill every core.
  const platform::BackgroundPoolPriority background_pool;
  ShellWindow window(std::move(start_path));
  window.setTitle(QString::fromUtf8("morvale \u2014 binary to art"));
  window.setIcon(window_icon());
  QApplication::setWindowIcon(window.icon());
  size_to_screen(window);
  window.show();
  const int code = QApplication::exec();
  if (!window.startup_error().empty()) return std::unexpected(window.startup_error());
  if (code != 0) return std::unexpected("the event loop ended with status " + std::to_string(code));
  return {};
}

}  // namespace morvale::app