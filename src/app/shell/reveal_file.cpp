#include "app/shell/reveal_file.hpp"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QUrl>

#ifndef _WIN32
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#endif

#include "app/shell/qt_paths.hpp"

namespace morvale::app {

namespace {

#ifndef _WIN32
// No file manager answers: open the folder that holds the file instead.
void open_containing_folder(const QString& file, const std::function<void()>& on_failure) {
  const QString folder = QFileInfo(file).absolutePath();
  // The folder is one argument, never parsed by a shell.
  if (!QProcess::startDetached(QStringLiteral("xdg-open"), {folder}) && on_failure) on_failure();
}
#endif

}  // namespace

void reveal_in_file_manager(const std::filesystem::path& file, std::function<void()> on_failure) {
  const QString text = to_qstring(file);
#ifdef _WIN32
  if (!QProcess::startDetached(QStringLiteral("explorer"), {QStringLiteral("/select,") + text}) &&
      on_failure) {
    on_failure();
  }
#else
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    open_containing_folder(text, on_failure);
    return;
  }
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.FileManager1"),
      QStringLiteral("/org/freedesktop/FileManager1"),
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
  const QString uri =
      QUrl::fromLocalFile(QFileInfo(text).absoluteFilePath()).toString(QUrl::FullyEncoded);
  call << QStringList{uri} << QString();
  // Asynchronous: the answer (or the bus's "no such service") arrives later on the event loop.
  auto* watcher =
      new QDBusPendingCallWatcher(bus.asyncCall(call, 5000), QCoreApplication::instance());
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished,
                   [text, on_failure = std::move(on_failure)](QDBusPendingCallWatcher* w) {
                     if (w->isError()) open_containing_folder(text, on_failure);
                     w->deleteLater();
                   });
#endif
}

}  // namespace morvale::app