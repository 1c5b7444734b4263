#pragma once
// What the folder collection needs of the file system, without following links.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/stop_request.hpp"

namespace morvale::platform {

// What the walk needs to know of one entry, read without following links.
struct EntryInfo {
  bool link = false;  // a symbolic link or junction: skipped, whatever it points to
  bool directory = false;
  std::uint64_t size = 0;  // regular files only; FIFOs, sockets and devices count as empty
};
std::optional<EntryInfo> entry_info(const std::filesystem::path& p);

// A name's UTF-8 text, ill-formed parts read as U+FFFD.
std::string component_text(const std::filesystem::path& component);
// The key names sort by: the byte order of their UTF-8 text.
std::string name_sort_key(const std::filesystem::path& name);

// Appends the whole regular file to out and returns its length; nothing is kept when it cannot
// be read, is no longer a regular file, outgrows limit, or a stop is requested while it reads.
std::optional<std::uint64_t> append_regular_file(const std::filesystem::path& path,
                                                 std::uint64_t limit,
                                                 std::vector<std::uint8_t>& out,
                                                 const StopRequest& stop = {});

}  // namespace morvale::platform
