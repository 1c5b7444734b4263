#pragma once
// Writing a whole file so that a failure never destroys what was there: the bytes go to a
// temporary file beside the target, which replaces the target only once it is complete.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>

namespace morvale {

// Nothing on success; else the system's message followed by " (os error N)". On failure the
// temporary file is removed and an existing target is left untouched.
std::expected<void, std::string> write_file_replacing(const std::filesystem::path& target,
                                                      std::span<const std::uint8_t> bytes);

// "No such file or directory (os error 2)".
std::string os_error_text(int code);

}  // namespace morvale
