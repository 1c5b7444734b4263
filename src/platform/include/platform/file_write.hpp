#pragma once
// Writing a whole file so that neither a failure nor the end of the process destroys what was
// there or leaves a part behind: the bytes go to a file without a name in the target's folder,
// which gets a name and replaces the target only once it is complete. Where the file system
// cannot make unnamed files, a short-named temporary file beside the target stands in.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace morvale::platform {

struct WriteError {
  int os_error = 0;     // the system's error number; 0 when the target itself was refused
  std::string message;  // "Permission denied (os error 13)", or
                        // "cannot write NAME: not a regular file"
};

// The owner and group of a replaced file, kept when the writer may give them (as root).
struct FileOwner {
  unsigned uid = 0;
  unsigned gid = 0;
};

// Where a write to a target lands: the target, or the end of its chain of symbolic links (the
// links stay as they are). That file may not exist yet; when it does it is a regular file and
// the new file keeps its permission bits (never setuid, setgid or sticky), its extended
// attributes (and with them its access ACL) where the file system takes them, and as root its
// owner and group. A replaced file's other hard links keep the old contents.
struct OutputFile {
  std::filesystem::path path;
  std::optional<unsigned> kept_mode;
  std::optional<FileOwner> kept_owner;
};

// Follows the target's links and refuses what a write must not replace (a folder, FIFO, device
// or socket); also checks that the file's folder exists and can be written to. Writes nothing.
// In a sticky folder that everyone may write to (/tmp), a link is followed only when it belongs
// to the user running the program or to the folder's owner, as the kernel's protected_symlinks
// rule has it: another user's link there is refused by name.
std::expected<OutputFile, WriteError> check_output(const std::filesystem::path& target);

// Writes bytes as the whole new contents of target (see check_output for what it replaces). On
// failure nothing is left behind and an existing file is untouched.
std::expected<void, WriteError> write_file_replacing(const std::filesystem::path& target,
                                                     std::span<const std::uint8_t> bytes);

// "No such file or directory (os error 2)".
std::string os_error_text(int code);

// For a program's start: a write past the file-size limit (ulimit -f) then fails with EFBIG,
// which the writer reports as "File too large", instead of the signal SIGXFSZ ending the process
// without a word.
void report_file_size_limit_as_error();

}  // namespace morvale::platform
