/*
 * Decides whether a name or a file belongs in the open dialog's list of programs.
 * has_listed_extension compares the name's suffix against each extension without regard to case.
 * is_elf_program_or_library reads the first 18 bytes of a regular file and checks the ELF magic
 * and the 16-bit object type.
 */
#include "app/shell/program_files.hpp"

#if !defined(_WIN32)
#include <fcntl.h>
#include <unistd.h>
#endif

#include <array>
#include <cstdint>

namespace morvale::app {

namespace {

// Folds only ASCII A to Z, so any other byte must match exactly.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool ends_with_folded(std::string_view name, std::string_view suffix) {
  if (name.size() < suffix.size()) return false;
  const std::string_view tail = name.substr(name.size() - suffix.size());
  for (std::size_t i = 0; i < suffix.size(); ++i)
    if (lower(tail[i]) != lower(suffix[i])) return false;
  return true;
}

constexpr std::uint16_t ET_EXEC_TYPE = 2;
constexpr std::uint16_t ET_DYN_TYPE = 3;
constexpr std::uint8_t LITTLE_ENDIAN_DATA = 1;
constexpr std::uint8_t BIG_ENDIAN_DATA = 2;

}  // namespace

bool has_listed_extension(std::string_view name, std::span<const std::string> extensions) {
  for (const std::string& ext : extensions) {
    // Empty extensions are skipped, and the name must be longer than the extension to hold its
    // dot: with "so", the name "so" is skipped, while ".so" and "libc.SO" both match.
    if (ext.empty() || name.size() <= ext.size()) continue;
    if (name[name.size() - ext.size() - 1] == '.' && ends_with_folded(name, ext)) return true;
  }
  return false;
}

bool is_elf_program_or_library(const std::filesystem::path& file) {
#if defined(_WIN32)
  (void)file;
  return false;  // asked only on Linux
#else
  // Devices and pipes are never opened: reading some has effects of its own.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec) || ec) return false;
  // Non-blocking, so that a FIFO in the folder cannot hang the dialog.
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  std::array<std::uint8_t, 18> head{};
  std::size_t got = 0;
  while (got < head.size()) {
    const ssize_t n = ::read(fd, head.data() + got, head.size() - got);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  // A file shorter than 18 bytes, or one whose read failed, cannot hold the type field.
  if (got < head.size()) return false;
  if (head[0] != 0x7f || head[1] != 'E' || head[2] != 'L' || head[3] != 'F') return false;
  std::uint16_t type = 0;
  // Byte 5 is the ELF data encoding, and it sets the order of the type's bytes 16 and 17: the
  // bytes 0x03 0x00 read as 3 when little-endian but as 0x0300 when big-endian, which matches
  // neither type.
  if (head[5] == LITTLE_ENDIAN_DATA) {
    type = static_cast<std::uint16_t>(head[16] | (head[17] << 8));
  } else if (head[5] == BIG_ENDIAN_DATA) {
    type = static_cast<std::uint16_t>((head[16] << 8) | head[17]);
  } else {
    return false;
  }
  return type == ET_EXEC_TYPE || type == ET_DYN_TYPE;
#endif
}

}  // namespace morvale::app
