#include "app/state/file_write.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace morvale {

namespace {

std::atomic<std::uint64_t> temp_counter{0};

// Opens a new, unique temporary file in the target's folder. The mode is the usual 0666 less the
// umask, as a directly created file would get.
int open_temporary(const std::filesystem::path& target, std::filesystem::path& temp) {
  const std::filesystem::path folder = target.parent_path();
  // A long target name leaves room for the suffix within the 255-byte name limit.
  std::string stem = "." + target.filename().string();
  if (stem.size() > 200) stem.resize(200);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::uint64_t n = temp_counter.fetch_add(1, std::memory_order_relaxed);
    temp = folder / (stem + "." + std::to_string(::getpid()) + "." + std::to_string(n) + ".tmp");
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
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

}  // namespace

std::string os_error_text(int code) {
  return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")";
}

std::expected<void, std::string> write_file_replacing(const std::filesystem::path& target,
                                                      std::span<const std::uint8_t> bytes) {
  std::filesystem::path temp;
  const int fd = open_temporary(target, temp);
  if (fd < 0) return std::unexpected(os_error_text(errno));
  const bool written = write_all(fd, bytes) && ::fsync(fd) == 0;
  int code = written ? 0 : errno;
  if (::close(fd) != 0 && code == 0) code = errno;
  if (code == 0 && ::rename(temp.c_str(), target.c_str()) != 0) code = errno;
  if (code != 0) {
    ::unlink(temp.c_str());
    return std::unexpected(os_error_text(code));
  }
  return {};
}

}  // namespace morvale
