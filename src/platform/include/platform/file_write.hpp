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

// Where a write to a target lands: the target, or the end of its chain of symbolic links (the
// links stay as they are). That file may not exist yet; when it does it is a regular file and
// its permission bits are kept.
struct OutputFile {
  std::filesystem::path path;
  std::optional<unsigned> kept_mode;
};

// Follows the target's links and refuses what a write must not replace (a folder, FIFO, device
// or socket); also checks that the file's folder exists and can be written to. Writes nothing.
std::expected<OutputFile, WriteError> check_output(const std::filesystem::path& target);

// Writes bytes as the whole new contents of target (see check_output for what it replaces). On
// failure nothing is left behind and an existing file is untouched.
std::expected<void, WriteError> write_file_replacing(const std::filesystem::path& target,
                                                     std::span<const std::uint8_t> bytes);

// "No such file or directory (os error 2)".
std::string os_error_text(int code);

}  // namespace morvale::platform
