// The open dialog's default filter on Linux lists programs and shared objects that have no
// listed extension, beside the names with one; "All files" lists everything.
#include "app/shell/file_dialog.hpp"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileSystemModel>
#include <QListView>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "app/panels/export_naming.hpp"
#include "app/shell/program_files.hpp"
#include "app/shell/qt_application.hpp"

namespace morvale::app {
namespace {

namespace fs = std::filesystem;

struct Folder {
  fs::path path;
  Folder() {
    path = fs::temp_directory_path() /
           ("morvale-dialog-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~Folder() { fs::remove_all(path); }
  void copy(const fs::path& from, const std::string& name, fs::perms mode) const {
    fs::copy_file(from, path / name);
    fs::permissions(path / name, mode);
  }
  void write(const std::string& name, const std::string& text, fs::perms mode) const {
    std::ofstream(path / name, std::ios::binary) << text;
    fs::permissions(path / name, mode);
  }
};

constexpr fs::perms PLAIN = fs::perms::owner_read | fs::perms::owner_write;
constexpr fs::perms RUNNABLE = PLAIN | fs::perms::owner_exec;

FileDialog open_request(const fs::path& folder) {
  FileDialog request;
  request.kind = DialogKind::OpenFile;
  request.title = std::string(OPEN_FILE_TITLE);
  DialogFilter applications{std::string(APPLICATIONS_FILTER), {}};
  for (std::string_view ext : APPLICATION_EXTENSIONS) applications.extensions.emplace_back(ext);
  request.filters.push_back(std::move(applications));
  request.filters.push_back({std::string(ALL_FILES_FILTER), {"*"}});
  request.start_folder = folder;
  return request;
}

// The names the dialog's file list shows, once the folder has been read (when `first`, the
// model's signal says so; later the rows are only filtered again).
std::set<std::string> listed(QFileDialog& dialog, bool first = true) {
  auto* view = dialog.findChild<QListView*>("listView");
  EXPECT_NE(view, nullptr);
  if (view == nullptr) return {};
  auto* files = dialog.findChild<QFileSystemModel*>();
  bool loaded = !first;
  QObject::connect(files, &QFileSystemModel::directoryLoaded, [&] { loaded = true; });
  QElapsedTimer clock;
  clock.start();
  // The folder is read on a thread of the model; its last row may come just after the signal.
  while (clock.elapsed() < 10000 && (!loaded || clock.elapsed() < 500))
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  std::set<std::string> names;
  QAbstractItemModel* model = view->model();
  const QModelIndex root = view->rootIndex();
  for (int row = 0; row < model->rowCount(root); ++row)
    names.insert(model->index(row, 0, root).data().toString().toStdString());
  return names;
}

TEST(OpenDialog, TheApplicationFilterListsProgramsWithoutExtensions) {
  testing::qt_application();
  Folder folder;
  folder.copy("/bin/bash", "bash", RUNNABLE);
  // A shared object with its version after the extension, not executable: known by its header.
  folder.copy("/lib/x86_64-linux-gnu/libc.so.6", "libc.so.6", PLAIN);
  folder.copy("/bin/ls", "ls-copy", PLAIN);
  folder.write("notes.txt", "a note\n", PLAIN);
  folder.write("a.exe", "MZ", PLAIN);
  folder.write("SETUP.EXE", "MZ", PLAIN);
  folder.write("run-me", "#!/bin/sh\necho hi\n", RUNNABLE);
  folder.write("data",
               "\x7f"
               "ELF but too short",
               PLAIN);
  fs::create_directory(folder.path / "sub");

  const auto dialog = make_file_dialog(open_request(folder.path));
  const std::set<std::string> expected = {"bash",      "libc.so.6", "ls-copy", "a.exe",
                                          "SETUP.EXE", "run-me",    "sub"};
  EXPECT_EQ(listed(*dialog), expected);

  // "All files" picked in the dialog's list of filters, as the user picks it.
  auto* types = dialog->findChild<QComboBox*>("fileTypeCombo");
  ASSERT_NE(types, nullptr);
  types->setCurrentIndex(1);
  emit types->activated(1);
  emit types->textActivated(types->currentText());
  const std::set<std::string> everything = {
      "bash", "libc.so.6", "ls-copy", "a.exe", "SETUP.EXE", "run-me", "sub", "notes.txt", "data"};
  EXPECT_EQ(listed(*dialog, false), everything);
}

TEST(OpenDialog, TheFiltersAreShownByTheirNames) {
  testing::qt_application();
  Folder folder;
  const auto dialog = make_file_dialog(open_request(folder.path));
  EXPECT_EQ(dialog->windowTitle().toStdString(), "Choose an application");
  EXPECT_TRUE(dialog->testOption(QFileDialog::HideNameFilterDetails));
  ASSERT_EQ(dialog->nameFilters().size(), 2);
  EXPECT_TRUE(dialog->nameFilters().at(0).startsWith("Applications & packages"));
  EXPECT_TRUE(dialog->nameFilters().at(1).startsWith("All files"));
}

TEST(ProgramFiles, ListedExtensionsMatchAfterADotInAnyCase) {
  const std::vector<std::string> extensions = {"exe", "so", "a"};
  const struct {
    const char* name;
    bool listed;
  } cases[] = {
      {"tool.exe", true}, {"TOOL.EXE", true},   {"libz.so", true},
      {"libz.a", true},   {"exe", false},       {".exe", true},  // as the pattern *.exe takes it
      {"toolexe", false}, {"libz.so.1", false}, {"notes.txt", false},
      {"a", false},       {"x.", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(has_listed_extension(c.name, extensions), c.listed) << c.name;
}

TEST(ProgramFiles, ElfProgramsAndLibrariesAreKnownByTheirHeader) {
  Folder folder;
  // ELF headers cut after the object type: 64-bit little-endian, then 32-bit big-endian.
  const auto header = [](unsigned char data, unsigned char type_hi, unsigned char type_lo) {
    std::string h = {'\x7f', 'E', 'L', 'F', 2, static_cast<char>(data), 1, 0};
    h.resize(16, '\0');
    h.push_back(static_cast<char>(type_lo));
    h.push_back(static_cast<char>(type_hi));
    return h;
  };
  const struct {
    const char* name;
    std::string bytes;
    bool program;
  } cases[] = {
      {"exec-le", header(1, 0, 2), true},
      {"dyn-le", header(1, 0, 3), true},
      {"object-le", header(1, 0, 1), false},           // a relocatable object
      {"core-le", header(1, 0, 4), false},             // a core dump
      {"dyn-be", header(2, 3, 0), true},               // bytes swapped by the byte order
      {"exec-read-le-as-be", header(2, 0, 2), false},  // type 0x0200 in big-endian order
      {"bad-order", header(3, 0, 2), false},
      {"short", header(1, 0, 2).substr(0, 17), false},
      {"text", "#!/bin/sh\nexit 0\n", false},
  };
  for (const auto& c : cases) {
    folder.write(c.name, c.bytes, PLAIN);
    EXPECT_EQ(is_elf_program_or_library(folder.path / c.name), c.program) << c.name;
  }
  EXPECT_TRUE(is_elf_program_or_library("/bin/ls"));
  EXPECT_FALSE(is_elf_program_or_library(folder.path));  // a folder
  EXPECT_FALSE(is_elf_program_or_library(folder.path / "missing"));
}

}  // namespace
}  // namespace morvale::app