#include "platform/file_write.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "detail/named_temporary.hpp"
#include "platform/message_text.hpp"

namespace morvale::platform {

namespace {

constexpr int MAX_LINK_HOPS = 40;  // the kernel's own limit on a path's symbolic links
constexpr int NAME_ATTEMPTS = 100;

WriteError os_failure(int code) { return WriteError{code, os_error_text(code)}; }

std::filesystem::path folder_of(const std::filesystem::path& file) {
  return file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
}

std::expected<std::filesystem::path, int> link_target(const std::filesystem::path& link) {
  std::string text(256, '\0');
  for (;;) {
    const ssize_t n = ::readlink(link.c_str(), text.data(), text.size());
    if (n < 0) return std::unexpected(errno);
    if (static_cast<std::size_t>(n) < text.size()) {
      text.resize(static_cast<std::size_t>(n));
      break;
    }
    text.resize(text.size() * 2);
  }
  const std::filesystem::path next(text);
  return next.is_absolute() ? next : folder_of(link) / next;
}

// A short name, unique enough to win within a few attempts: the temporary must fit beside a
// target whose own name already uses the whole 255-byte limit.
std::filesystem::path temporary_name(const std::filesystem::path& folder, int attempt) {
  const auto ticks =
      static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
  char name[64];
  std::snprintf(name, sizeof name, ".morvale-%x-%x-%llx", static_cast<unsigned>(::getpid()),
                static_cast<unsigned>(attempt), ticks & 0xFFFFFFFFull);
  return folder / name;
}

bool write_all(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

WriteError refused(const std::filesystem::path& target, std::string_view why) {
  return WriteError{
      0, "cannot write " + escape_for_message(target.native()) + ": " + std::string(why)};
}

// The kernel's protected_symlinks rule, which it cannot apply itself since the writer resolves
// the links: in a sticky folder that everyone may write to, a link is followed only when it
// belongs to the user running the program or to the folder's owner. Errno when the folder
// cannot be looked at.
std::expected<bool, int> may_follow(const std::filesystem::path& link, const struct stat& st) {
  struct stat folder {};
  if (::stat(folder_of(link).c_str(), &folder) != 0) return std::unexpected(errno);
  const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
  return !shared || st.st_uid == ::geteuid() || st.st_uid == folder.st_uid;
}

// A list or a value of extended attributes, read with the size the system asks for.
template <typename Read>
std::optional<std::vector<char>> read_sized(Read read) {
  for (int attempt = 0; attempt < 4; ++attempt) {
    const ssize_t size = read(nullptr, 0);
    if (size < 0) return std::nullopt;
    std::vector<char> buffer(static_cast<std::size_t>(size));
    const ssize_t got = read(buffer.data(), buffer.size());
    if (got >= 0) {
      buffer.resize(static_cast<std::size_t>(got));
      return buffer;
    }
    if (errno != ERANGE) return std::nullopt;  // ERANGE: it grew meanwhile
  }
  return std::nullopt;
}

// Attributes that belong to the old contents or grant more than permission bits: file
// capabilities (like setuid), and the integrity hashes of the old bytes.
bool carried_over(std::string_view name) {
  constexpr std::array<std::string_view, 3> dropped = {"security.capability", "security.ima",
                                                       "security.evm"};
  return std::find(dropped.begin(), dropped.end(), name) == dropped.end();
}

// The replaced file's extended attributes, among them its access ACL, onto the new file, as
// far as the file system and the user's rights allow: what cannot be set is left out.
void copy_extended_attributes(const std::filesystem::path& from, int fd) {
  const auto names = read_sized(
      [&](char* list, std::size_t size) { return ::llistxattr(from.c_str(), list, size); });
  if (!names) return;
  for (std::size_t at = 0; at < names->size();) {
    const std::string name(names->data() + at, ::strnlen(names->data() + at, names->size() - at));
    at += name.size() + 1;
    if (name.empty() || !carried_over(name)) continue;
    const auto value = read_sized([&](char* data, std::size_t size) {
      return ::lgetxattr(from.c_str(), name.c_str(), data, size);
    });
    if (value) (void)::fsetxattr(fd, name.c_str(), value->data(), value->size(), 0);
  }
}

// Gives the new file what it keeps of the one it replaces. Owner and attributes come first:
// the permission bits last, so that an ACL's mask ends as the old mode's group bits.
int keep_metadata(int fd, const OutputFile& output) {
  if (output.kept_owner) {
    // Best effort: a file system without owners keeps the writer's.
    (void)::fchown(fd, output.kept_owner->uid, output.kept_owner->gid);
  }
  if (!output.kept_mode) return 0;
  copy_extended_attributes(output.path, fd);
  if (::fchmod(fd, static_cast<mode_t>(*output.kept_mode)) != 0) return errno;
  return 0;
}

// Writes, gives the new file what it keeps of the old one and flushes to the disk; errno on
// failure.
int fill(int fd, const OutputFile& output, std::span<const std::uint8_t> bytes) {
  if (!write_all(fd, bytes)) return errno;
  if (const int code = keep_metadata(fd, output); code != 0) return code;
  if (::fsync(fd) != 0) return errno;
  return 0;
}

// Renames a complete temporary over the output; removes the temporary when that fails.
std::expected<void, WriteError> move_into_place(const std::filesystem::path& temp,
                                                const OutputFile& output) {
  if (::rename(temp.c_str(), output.path.c_str()) != 0) {
    const int code = errno;
    ::unlink(temp.c_str());
    return std::unexpected(os_failure(code));
  }
  return {};
}

#if defined(O_TMPFILE)

enum class Unnamed { Written, Unsupported };

// Gives a complete unnamed file a temporary name in its folder.
std::expected<std::filesystem::path, int> name_unnamed(int fd,
                                                       const std::filesystem::path& folder) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  for (int attempt = 0; attempt < NAME_ATTEMPTS; ++attempt) {
    std::filesystem::path temp = temporary_name(folder, attempt);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      return temp;
    }
    if (errno != EEXIST) return std::unexpected(errno);
  }
  return std::unexpected(EEXIST);
}

// The bytes in a file that has no name until it is complete: whatever ends the process before
// then (a kill, a crash, the file-size limit) leaves nothing behind. Unsupported when the file
// system cannot make such files, or the file cannot be given a name (no /proc).
std::expected<Unnamed, WriteError> write_unnamed(const OutputFile& output,
                                                 std::span<const std::uint8_t> bytes) {
  const std::filesystem::path folder = folder_of(output.path);
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0) {
    if (errno == EOPNOTSUPP || errno == EISDIR) return Unnamed::Unsupported;
    return std::unexpected(os_failure(errno));
  }
  if (const int code = fill(fd, output, bytes); code != 0) {
    ::close(fd);
    return std::unexpected(os_failure(code));
  }
  auto temp = name_unnamed(fd, folder);
  const int close_code = ::close(fd) != 0 ? errno : 0;
  if (!temp) return Unnamed::Unsupported;
  if (close_code != 0) {
    ::unlink(temp->c_str());
    return std::unexpected(os_failure(close_code));
  }
  if (auto moved = move_into_place(*temp, output); !moved) return std::unexpected(moved.error());
  return Unnamed::Written;
}

#endif

}  // namespace

std::string os_error_text(int code) {
  return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")";
}

void report_file_size_limit_as_error() { std::signal(SIGXFSZ, SIG_IGN); }

std::expected<OutputFile, WriteError> check_output(const std::filesystem::path& target) {
  std::filesystem::path at = target;
  for (int hop = 0; hop <= MAX_LINK_HOPS; ++hop) {
    struct stat st {};
    if (::lstat(at.c_str(), &st) != 0) {
      if (errno != ENOENT) return std::unexpected(os_failure(errno));
      // A new file: its folder must exist and take it.
      if (::faccessat(AT_FDCWD, folder_of(at).c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
        return std::unexpected(os_failure(errno));
      }
      return OutputFile{at, std::nullopt, std::nullopt};
    }
    if (S_ISLNK(st.st_mode)) {
      const auto follow = may_follow(at, st);
      if (!follow) return std::unexpected(os_failure(follow.error()));
      if (!*follow) {
        return std::unexpected(
            refused(target, "a link in a shared folder that belongs to another user"));
      }
      auto next = link_target(at);
      if (!next) return std::unexpected(os_failure(next.error()));
      at = std::move(*next);
      continue;
    }
    if (!S_ISREG(st.st_mode)) return std::unexpected(refused(target, "not a regular file"));
    if (::faccessat(AT_FDCWD, folder_of(at).c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
      return std::unexpected(os_failure(errno));
    }
    // Permission bits only: a PNG must not become setuid, setgid or sticky.
    std::optional<FileOwner> owner;
    if (::geteuid() == 0) owner = FileOwner{st.st_uid, st.st_gid};
    return OutputFile{at, static_cast<unsigned>(st.st_mode & 0777), owner};
  }
  return std::unexpected(os_failure(ELOOP));
}

std::expected<void, WriteError> write_file_replacing(const std::filesystem::path& target,
                                                     std::span<const std::uint8_t> bytes) {
  auto output = check_output(target);
  if (!output) return std::unexpected(output.error());
#if defined(O_TMPFILE)
  auto unnamed = write_unnamed(*output, bytes);
  if (!unnamed) return std::unexpected(unnamed.error());
  if (*unnamed == Unnamed::Written) return {};
#endif
  return detail::write_through_named_temporary(*output, bytes);
}

namespace detail {

std::expected<void, WriteError> write_through_named_temporary(const OutputFile& output,
                                                              std::span<const std::uint8_t> bytes) {
  const std::filesystem::path folder = folder_of(output.path);
  std::filesystem::path temp;
  int fd = -1;
  for (int attempt = 0; attempt < NAME_ATTEMPTS && fd < 0; ++attempt) {
    temp = temporary_name(folder, attempt);
    // 0666 less the umask, as a file created directly would get.
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return std::unexpected(os_failure(errno));
  }
  if (fd < 0) return std::unexpected(os_failure(EEXIST));
  int code = fill(fd, output, bytes);
  if (::close(fd) != 0 && code == 0) code = errno;
  if (code != 0) {
    ::unlink(temp.c_str());
    return std::unexpected(os_failure(code));
  }
  return move_into_place(temp, output);
}

}  // namespace detail

}  // namespace morvale::platform
