#pragma once
// The Qt form of the application's dialog requests.
#include <QFileDialog>

#include <memory>

#include "app/host.hpp"

namespace morvale::app {

// The dialog for the request, ready to be shown (not shown). On Linux the open dialog's
// filters other than "*" also list the programs and shared objects that have no listed
// extension (bash, libc.so.6), which name patterns alone cannot express: Qt's own dialog is
// used there, with a filter of its rows.
std::unique_ptr<QFileDialog> make_file_dialog(const FileDialog& request);

}  // namespace morvale::app