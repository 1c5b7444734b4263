/*
 * Gives read-only access to a file's bytes in two ways that callers choose between. ReadOnlyFile
 * owns a descriptor opened non-blocking and reports metadata from fstat. MappedFile maps the whole
 * file privately and registers the range with mapping_guard, so a file that shrinks later yields
 * zero pages and a damaged mark instead of a fatal fault. When mapping is refused, read_to_end
 * grows a buffer in pieces of 1 MiB until end of file, the limit or a stop.
 */
#include "platform/mapped_file.hpp"

#include "platform/mapping_guard.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <utility>

namespace morvale::platform {

namespace {

std::string describe(int error) { return std::strerror(error); }

// Non-blocking, so that opening a FIFO with no writer cannot hang; regular files read as usual.
int open_read_only(const std::filesystem::path& path) {
  int fd;
  // A signal interrupting open gives EINTR, so the open is retried until it succeeds or fails for
  // another reason.
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace

std::expected<ReadOnlyFile, std::string> ReadOnlyFile::open(const std::filesystem::path& path) {
  const int fd = open_read_only(path);
  // errno is read straight after the failed open, before anything else can overwrite it.
  if (fd < 0) return std::unexpected(describe(errno));
  return ReadOnlyFile(fd);
}

ReadOnlyFile::ReadOnlyFile(ReadOnlyFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

ReadOnlyFile& ReadOnlyFile::operator=(ReadOnlyFile&& other) noexcept {
  if (this != &other) {
    // The descriptor held now is closed before the other's is taken, so self-assignment is skipped
    // to avoid closing the one being kept.
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

ReadOnlyFile::~ReadOnlyFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::optional<std::uint64_t> ReadOnlyFile::length() const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0 || st.st_size < 0) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}

std::optional<ReadOnlyFile::Status> ReadOnlyFile::status() const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0 || st.st_size < 0) return std::nullopt;
  // Seconds and nanoseconds fold into one count: 2 s and 5 ns give 2000000005.
  return Status{S_ISREG(st.st_mode),
                static_cast<std::uint64_t>(st.st_size),
                std::int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec,
                std::int64_t{st.st_ctim.tv_sec} * 1'000'000'000 + st.st_ctim.tv_nsec,
                static_cast<std::uint64_t>(st.st_dev),
                static_cast<std::uint64_t>(st.st_ino)};
}

bool ReadOnlyFile::on_kernel_file_system() const {
  constexpr long PROC_MAGIC = 0x9fa0;       // PROC_SUPER_MAGIC
  constexpr long SYSFS_MAGIC = 0x62656572;  // "beer"
  struct statfs fs {};
  if (::fstatfs(fd_, &fs) != 0) return false;
  return static_cast<long>(fs.f_type) == PROC_MAGIC || static_cast<long>(fs.f_type) == SYSFS_MAGIC;
}

std::optional<MappedFile> MappedFile::map(const ReadOnlyFile& file, std::uint64_t length) {
  // A zero length is refused because mmap cannot map zero bytes. A length that does not fit in the
  // signed file offset or in size_t is refused too.
  if (length == 0 ||
      length > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) ||
      length > std::numeric_limits<std::size_t>::max()) {
    return std::nullopt;
  }
  const auto size = static_cast<std::size_t>(length);
  void* p = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, file.descriptor(), 0);
  if (p == MAP_FAILED) return std::nullopt;
  const std::optional<std::size_t> slot = mapping_guard::watch(p, size);
  // With every guard slot taken, the mapping is undone and the caller falls back to reading.
  if (!slot) {
    ::munmap(p, size);
    return std::nullopt;
  }
  return MappedFile(static_cast<const std::uint8_t*>(p), size, *slot);
}

// The moved-from object keeps slot_ but gets a null data_, so its release() forgets no slot and
// unmaps nothing.
MappedFile::MappedFile(MappedFile&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      slot_(other.slot_) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
  if (this != &other) {
    release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    slot_ = other.slot_;
  }
  return *this;
}

MappedFile::~MappedFile() { release(); }

bool MappedFile::damaged() const { return data_ != nullptr && mapping_guard::damaged(slot_); }

void MappedFile::release() {
  if (data_ != nullptr) {
    // The slot is dropped before munmap, so the handler never patches an address range that is no
    // longer ours.
    mapping_guard::forget(slot_);
    ::munmap(const_cast<std::uint8_t*>(data_), size_);
  }
  data_ = nullptr;
  size_ = 0;
}

std::expected<std::vector<std::uint8_t>, std::string> read_to_end(const ReadOnlyFile& file,
                                                                  std::uint64_t limit,
                                                                  const StopRequest& stop) {
  std::vector<std::uint8_t> out;
  try {
    // The reported length is only a capacity hint, used below 2^40 bytes and capped by limit; the
    // reads decide the real size.
    if (auto len = file.length(); len && *len < (std::uint64_t{1} << 40)) {
      out.reserve(static_cast<std::size_t>(std::min(*len, limit)));
    }
    constexpr std::size_t piece = 1u << 20;
    while (out.size() < limit && !stop.requested()) {
      const std::size_t at = out.size();
      // Each read asks for at most the remaining room: with limit 1 MiB + 10 and 1 MiB read, want
      // is 10.
      const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(piece, limit - at));
      out.resize(at + want);
      const ssize_t got = ::read(file.descriptor(), out.data() + at, want);
      if (got < 0) {
        // Unread space is trimmed off before an interrupted read is tried again.
        out.resize(at);
        if (errno == EINTR) continue;
        return std::unexpected(describe(errno));
      }
      out.resize(at + static_cast<std::size_t>(got));
      if (got == 0) break;
    }
  } catch (const std::bad_alloc&) {
    // Allocation failures come back as error text, never as exceptions.
    return std::unexpected(describe(ENOMEM));
  } catch (const std::length_error&) {
    return std::unexpected(describe(EFBIG));
  }
  return out;
}

std::expected<std::vector<std::uint8_t>, std::string> read_whole_file(
    const std::filesystem::path& path) {
  auto file = ReadOnlyFile::open(path);
  if (!file) return std::unexpected(file.error());
  return read_to_end(*file, std::numeric_limits<std::uint64_t>::max());
}

}  // namespace morvale::platform
