#pragma once
// Byte-by-byte builder of Unix static-library archives ("!<arch>") for the reader tests.
#include <algorithm>
#include <string>
#include <string_view>

#include "support/bytes.hpp"

namespace morvale::testing {

inline constexpr std::string_view ARCHIVE_MAGIC = "!<arch>\n";

// A 60-byte member header: name (16), date (12), owner, group and mode (20), size (10), end marker.
inline std::string member_header(std::string_view name, std::string_view size_field,
                                 std::string_view owner_and_mode = {}) {
  std::string h(60, ' ');
  h.replace(0, std::min<std::size_t>(name.size(), 16), name.substr(0, 16));
  h.replace(16, 12, "0           ");
  h.replace(28, std::min<std::size_t>(owner_and_mode.size(), 20), owner_and_mode.substr(0, 20));
  h.replace(48, std::min<std::size_t>(size_field.size(), 10), size_field.substr(0, 10));
  h[58] = '`';
  h[59] = '\n';
  return h;
}

struct ArchiveBuilder {
  std::string text{ARCHIVE_MAGIC};
  std::string
      owner_and_mode{};  // the owner, group and mode fields of every member; blank by default

  // A member with a header size field that may lie about the data length.
  ArchiveBuilder& member(std::string_view name, std::string_view size_field,
                         std::string_view data) {
    text += member_header(name, size_field, owner_and_mode);
    text += data;
    return *this;
  }
  // A well-formed member: the real size and the even-length padding.
  ArchiveBuilder& member(std::string_view name, std::string_view data) {
    member(name, std::to_string(data.size()), data);
    if (data.size() % 2 == 1) text += '\n';
    return *this;
  }
  ArchiveBuilder& raw(std::string_view data) {
    text += data;
    return *this;
  }
  ByteVec bytes() const { return ByteVec(text.begin(), text.end()); }
};

}  // namespace morvale::testing
