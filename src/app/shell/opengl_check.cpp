/*
 * Tests whether Qt can make an OpenGL context by creating a throwaway one with the default surface
 * format while a message handler that drops everything is installed. It turns a failure into a
 * one-line reason naming the platform.
 */
#include "app/shell/opengl_check.hpp"

#include <QGuiApplication>
#include <QOpenGLContext>
#include <QtGlobal>

#include <cstdlib>

#include "platform/message_text.hpp"

namespace morvale::app {

namespace {

void discard_message(QtMsgType, const QMessageLogContext&, const QString&) {}

// Qt's messages go nowhere while it lives.
class QuietQt {
 public:
  // The constructor keeps the handler it replaced, and the destructor puts that handler back, so
  // Qt's output returns once the scope closes.
  QuietQt() : previous_(qInstallMessageHandler(discard_message)) {}
  ~QuietQt() { qInstallMessageHandler(previous_); }
  QuietQt(const QuietQt&) = delete;
  QuietQt& operator=(const QuietQt&) = delete;

 private:
  QtMessageHandler previous_;
};

}  // namespace

std::optional<std::string> missing_opengl() {
  bool made = false;
  {
    QuietQt quiet;
    // The context is declared after the guard, so it is destroyed first and messages from its
    // teardown are dropped too.
    QOpenGLContext context;
    made = context.create() && context.isValid();
  }
  if (made) return std::nullopt;
  const QString platform_name = QGuiApplication::platformName();
  std::string reason = "cannot open the window: the Qt platform \"" +
                       platform::escape_for_message(platform_name.toStdString()) +
                       "\" cannot make an OpenGL context";
  // The variable is named only on the xcb platform, and only when it is set to a non-empty value.
  if (const char* integration = std::getenv("QT_XCB_GL_INTEGRATION");
      integration && *integration && platform_name == QStringLiteral("xcb"))
    reason += " (QT_XCB_GL_INTEGRATION is \"" + platform::escape_for_message(integration) + "\")";
  return reason;
}

}  // namespace morvale::app
