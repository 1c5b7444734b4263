#include "app/shell/file_dialog.hpp"

#include <QFile>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QHash>
#include <QHeaderView>
#include <QScreen>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QTreeView>

#include <string>
#include <utility>
#include <vector>

#include "app/shell/program_files.hpp"
#include "app/shell/qt_paths.hpp"

namespace morvale::app {

namespace {

bool matches_anything(const DialogFilter& filter) {
  for (const std::string& ext : filter.extensions)
    if (ext == "*") return true;
  return false;
}

QString filter_text(const DialogFilter& filter, bool rows_filtered) {
  QStringList patterns;
  if (rows_filtered) {
    patterns << QStringLiteral("*");  // the rows' filter decides, not the patterns
  } else {
    for (const std::string& ext : filter.extensions)
      patterns << (ext == "*" ? QStringLiteral("*")
                              : QStringLiteral("*.") + QString::fromStdString(ext));
  }
  return QString::fromStdString(filter.name) + QStringLiteral(" (") + patterns.join(' ') +
         QStringLiteral(")");
}

// Lists folders, names with one of the filter's extensions, and files that are programs: with
// the execute permission, or ELF executables and shared objects. Each file's header is read
// once per dialog.
class ProgramFilter final : public QSortFilterProxyModel {
 public:
  explicit ProgramFilter(QObject* parent) : QSortFilterProxyModel(parent) {}

  // The extensions of the filter chosen in the dialog, or nothing to list every file.
  void choose(std::optional<std::vector<std::string>> extensions) {
    extensions_ = std::move(extensions);
    invalidateFilter();
  }

 protected:
  bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
    if (!extensions_) return true;
    const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
    if (files == nullptr) return true;
    const QFileInfo info = files->fileInfo(files->index(row, 0, parent));
    if (info.isDir()) return true;
    if (has_listed_extension(QFile::encodeName(info.fileName()).toStdString(), *extensions_))
      return true;
    if (info.isExecutable()) return true;
    const QString path = info.absoluteFilePath();
    auto known = sniffed_.constFind(path);
    if (known == sniffed_.constEnd())
      known = sniffed_.insert(path, is_elf_program_or_library(to_path(path)));
    return *known;
  }

 private:
  std::optional<std::vector<std::string>> extensions_;
  mutable QHash<QString, bool> sniffed_;
};

void apply_kind(QFileDialog& dialog, DialogKind kind) {
  switch (kind) {
    case DialogKind::OpenFile: dialog.setFileMode(QFileDialog::ExistingFile); break;
    case DialogKind::PickFolder:
      dialog.setFileMode(QFileDialog::Directory);
      dialog.setOption(QFileDialog::ShowDirsOnly);
      break;
    case DialogKind::SaveFile:
      dialog.setAcceptMode(QFileDialog::AcceptSave);
      dialog.setFileMode(QFileDialog::AnyFile);
      break;
  }
}

// The named filters, with the rows' filter behind those that list programs.
void apply_filters(QFileDialog& dialog, const FileDialog& request) {
#if defined(__linux__)
  const bool filter_rows = request.kind == DialogKind::OpenFile;
#else
  const bool filter_rows = false;
#endif
  QStringList texts, names;
  std::vector<std::optional<std::vector<std::string>>> row_filters;
  for (const DialogFilter& filter : request.filters) {
    const bool rows = filter_rows && !matches_anything(filter);
    texts << filter_text(filter, rows);
    names << QString::fromStdString(filter.name);
    row_filters.push_back(rows ? std::optional(filter.extensions) : std::nullopt);
  }
  if (texts.isEmpty()) return;
  bool any_rows = false;
  for (const auto& rows : row_filters) any_rows = any_rows || rows.has_value();
  if (any_rows) {
    // Rows can be filtered only in Qt's own dialog; the "*" behind the names is not shown.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    auto* rows = new ProgramFilter(&dialog);
    rows->choose(row_filters.front());
    dialog.setProxyModel(rows);
    // The dialog names the chosen filter by its text, with or without the hidden patterns.
    QObject::connect(
        &dialog, &QFileDialog::filterSelected, [rows, names, row_filters](const QString& chosen) {
          std::optional<std::vector<std::string>> extensions;
          for (qsizetype i = 0; i < names.size(); ++i) {
            if (chosen == names[i] || chosen.startsWith(names[i] + QStringLiteral(" ("))) {
              extensions = row_filters[static_cast<std::size_t>(i)];
              break;
            }
          }
          rows->choose(std::move(extensions));
        });
  }
  dialog.setNameFilters(texts);
}

// Qt's own dialog opens at 624 × 412 with fixed columns that cut sizes short ("13....KiB"):
// open it larger (at most the screen's available size) with the name column taking the room
// and every other column as wide as its contents. A native dialog has no such view.
constexpr int DIALOG_WIDTH = 960;
constexpr int DIALOG_HEIGHT = 600;
constexpr int SIDEBAR_WIDTH = 180;  // the places on the left, 90 by default, cut their names

void size_for_whole_columns(QFileDialog& dialog) {
  QSize size(DIALOG_WIDTH, DIALOG_HEIGHT);
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    size = size.boundedTo(screen->availableSize());
  dialog.resize(size);
  if (auto* sides = dialog.findChild<QSplitter*>(QStringLiteral("splitter")))
    sides->setSizes({SIDEBAR_WIDTH, size.width() - SIDEBAR_WIDTH});
  auto* details = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
  if (details == nullptr) return;
  QHeaderView* header = details->header();
  header->setStretchLastSection(false);
  for (int column = 0; column < header->count(); ++column)
    header->setSectionResizeMode(
        column, column == 0 ? QHeaderView::Stretch : QHeaderView::ResizeToContents);
}

}  // namespace

std::unique_ptr<QFileDialog> make_file_dialog(const FileDialog& request) {
  auto dialog = std::make_unique<QFileDialog>(nullptr, QString::fromStdString(request.title));
  apply_kind(*dialog, request.kind);
  apply_filters(*dialog, request);
  if (request.start_folder && !request.start_folder->empty())
    dialog->setDirectory(to_qstring(*request.start_folder));
  if (request.proposed_name) dialog->selectFile(QString::fromStdString(*request.proposed_name));
  size_for_whole_columns(*dialog);
  return dialog;
}

}  // namespace morvale::app