// Directory walking services for the folder collection: entry metadata read without following
// links, the UTF-8 text of a name, and reading one member file whole. One branch per system.
#include "platform/directory.hpp"

#include <algorithm>
#include <array>

#include "platform/unicode.hpp"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <fstream>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace fs = std::filesystem;

namespace morvale::platform {

#ifdef _WIN32

// A reparse point whose tag has the name-surrogate bit (symbolic links, junctions) is a link.
std::optional<EntryInfo> entry_info(const fs::path& p) {
  WIN32_FIND_DATAW data;
  const HANDLE h = FindFirstFileW(p.c_str(), &data);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  FindClose(h);
  EntryInfo info;
  info.link = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
              (data.dwReserved0 & 0x20000000) != 0;
  info.directory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  info.size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  return info;
}

// The name's UTF-8 text, unpaired surrogates read as U+FFFD.
std::string component_text(const fs::path& component) {
  const std::wstring& w = component.native();
  std::string out;
  for (std::size_t i = 0; i < w.size(); ++i) {
    char32_t c = static_cast<char16_t>(w[i]);
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < w.size() && w[i + 1] >= 0xDC00 &&
        w[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char16_t>(w[i + 1]) - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    unicode::append_utf8(out, c);
  }
  return out;
}

std::string name_sort_key(const fs::path& name) { return component_text(name); }

// Appends the whole file to out; nothing is kept when it cannot be read or outgrows limit.
std::optional<std::uint64_t> append_regular_file(const fs::path& path, std::uint64_t limit,
                                                 std::vector<std::uint8_t>& out,
                                                 const StopRequest& stop) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  const std::size_t start = out.size();
  std::array<char, 65536> buf;
  std::uint64_t got = 0;
  while (in) {
    if (stop.requested()) {
      out.resize(start);
      return std::nullopt;
    }
    in.read(buf.data(), buf.size());
    const auto n = static_cast<std::uint64_t>(in.gcount());
    if (n > limit - got) {
      out.resize(start);
      return std::nullopt;
    }
    out.insert(out.end(), buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(n));
    got += n;
  }
  if (in.bad()) {
    out.resize(start);
    return std::nullopt;
  }
  return got;
}

#else

// Without reparse points, a symbolic link is the link to skip, whatever it points to. Only
// regular files have a length: FIFOs, sockets and devices count as empty, so the walk never
// blocks on one.
std::optional<EntryInfo> entry_info(const fs::path& p) {
  std::error_code ec;
  const fs::file_status st = fs::symlink_status(p, ec);
  if (ec) return std::nullopt;
  EntryInfo info;
  info.link = fs::is_symlink(st);
  info.directory = fs::is_directory(st);
  if (fs::is_regular_file(st)) {
    const std::uintmax_t size = fs::file_size(p, ec);
    if (ec) return std::nullopt;
    info.size = size;
  }
  return info;
}

std::string component_text(const fs::path& component) {
  return unicode::sanitise_utf8(component.native());
}

std::string name_sort_key(const fs::path& name) { return name.native(); }

namespace {

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// Reads up to n bytes into dst; the count read, or nothing on an error.
constexpr std::uint64_t READ_PIECE = std::uint64_t{16} << 20;

std::optional<std::uint64_t> read_some(int fd, std::uint8_t* dst, std::uint64_t n) {
  for (;;) {
    const ssize_t r =
        ::read(fd, dst, static_cast<std::size_t>(std::min<std::uint64_t>(n, READ_PIECE)));
    if (r >= 0) return static_cast<std::uint64_t>(r);
    if (errno != EINTR) return std::nullopt;
  }
}

}  // namespace

// Appends the whole file to out; nothing is kept when it cannot be read or outgrows limit.
// The file is opened without following a link and must still be a regular file, so a member
// swapped for a link or a FIFO since the walk is skipped rather than followed or waited on.
std::optional<std::uint64_t> append_regular_file(const fs::path& path, std::uint64_t limit,
                                                 std::vector<std::uint8_t>& out,
                                                 const StopRequest& stop) {
  const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (fd.get() < 0) return std::nullopt;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) return std::nullopt;
  const auto expected = static_cast<std::uint64_t>(st.st_size);
  if (expected > limit) return std::nullopt;
  const std::size_t start = out.size();
  const auto fail = [&] {
    out.resize(start);
    return std::nullopt;
  };
  // The buffer grows piece by piece as the bytes arrive, so that a stop request is seen between
  // pieces rather than after the whole file's memory has been cleared.
  std::uint64_t got = 0;
  while (got < expected) {
    if (stop.requested()) return fail();
    const std::uint64_t want = std::min<std::uint64_t>(READ_PIECE, expected - got);
    out.resize(start + static_cast<std::size_t>(got + want));
    const auto n = read_some(fd.get(), out.data() + start + got, want);
    if (!n) return fail();
    out.resize(start + static_cast<std::size_t>(got + *n));
    if (*n == 0) break;
    got += *n;
  }
  if (got < expected) return got;
  // The file may have grown since its length was read: take the rest while it fits.
  std::array<std::uint8_t, 65536> buf;
  for (;;) {
    const auto n = read_some(fd.get(), buf.data(), buf.size());
    if (!n) return fail();
    if (*n == 0) return got;
    if (*n > limit - got) return fail();
    out.insert(out.end(), buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(*n));
    got += *n;
  }
}

#endif

}  // namespace morvale::platform
