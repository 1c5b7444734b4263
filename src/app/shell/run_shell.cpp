#include "app/shell/run_shell.hpp"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QSurfaceFormat>

#include <filesystem>
#include <optional>

#include "app/make_app.hpp"
#include "app/shell/display_check.hpp"
#include "app/shell/shell_window.hpp"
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

}  // namespace

std::expected<void, std::string> run_shell(int argc, char** argv) {
  // The start path is argument 1 exactly as the system gave it; everything after is ignored.
  std::optional<std::filesystem::path> start_path;
  if (argc > 1 && argv[1]) start_path = std::filesystem::path(argv[1]);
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
  char* qt_argv[] = {argv[0], nullptr};
  QApplication app(qt_argc, qt_argv);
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
  window.resize(WINDOW_WIDTH, WINDOW_HEIGHT);
  window.setMinimumSize(QSize(MIN_WIDTH, MIN_HEIGHT));
  window.show();
  const int code = QApplication::exec();
  if (!window.startup_error().empty()) return std::unexpected(window.startup_error());
  if (code != 0) return std::unexpected("the event loop ended with status " + std::to_string(code));
  return {};
}

}  // namespace morvale::app