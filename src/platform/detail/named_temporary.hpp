#pragma once
// The way of writing used where the file system refuses unnamed files: a temporary file with a
// short name beside the target, renamed over it once complete. It exists only while the bytes
// are written; a process killed in that time leaves it behind.
#include <cstdint>
#include <expected>
#include <span>

#include "platform/file_write.hpp"

namespace morvale::platform::detail {

std::expected<void, WriteError> write_through_named_temporary(const OutputFile& output,
                                                              std::span<const std::uint8_t> bytes);

}  // namespace morvale::platform::detail
