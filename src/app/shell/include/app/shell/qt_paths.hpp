#pragma once
// Paths between Qt and the standard library, with no loss on either side: on Linux a path is
// bytes, which Qt decodes and encodes the way it does this system's file names; on Windows it
// is UTF-16 both ways.
#include <QByteArray>
#include <QFile>
#include <QString>

#include <filesystem>
#include <string>

namespace morvale::app {

inline std::filesystem::path to_path(const QString& text) {
#ifdef _WIN32
  return std::filesystem::path(text.toStdWString());
#else
  const QByteArray bytes = QFile::encodeName(text);
  return std::filesystem::path(
      std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())));
#endif
}

inline QString to_qstring(const std::filesystem::path& path) {
#ifdef _WIN32
  return QString::fromStdWString(path.native());
#else
  const std::string& native = path.native();
  return QFile::decodeName(QByteArray(native.data(), static_cast<qsizetype>(native.size())));
#endif
}

}  // namespace morvale::app