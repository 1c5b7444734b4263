#pragma once
// The one Qt application of a test process: with widgets (the dialogs need them), on the
// display when there is one, else on Qt's offscreen platform (no OpenGL there).
#include <QApplication>
#include <QSurfaceFormat>

#include <cstdlib>

namespace morvale::testing {

inline QApplication* qt_application() {
  static int argc = 1;
  static char name[] = "app_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QSurfaceFormat format;
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    QSurfaceFormat::setDefaultFormat(format);
    return new QApplication(argc, argv);
  }();
  return app;
}

}  // namespace morvale::testing
