#pragma once
// The format readers of the recognition chain. Each returns a complete result or nothing;
// a reader never reads outside `bytes` and throws nothing but ReadingStopped, from its long
// loops, once a stop is requested.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "analysis/types.hpp"
#include "detail/reader/stop_check.hpp"
#include "platform/stop_request.hpp"

namespace morvale::analysis {

std::optional<StructureInfo> read_pe(Bytes bytes, std::string_view extension,
                                     const platform::StopRequest& stop = {});
std::optional<StructureInfo> read_elf(Bytes bytes, const platform::StopRequest& stop = {});
std::optional<StructureInfo> read_macho_file(Bytes bytes, const platform::StopRequest& stop = {});
std::optional<StructureInfo> read_universal(Bytes bytes, const platform::StopRequest& stop = {});
StructureInfo read_static_archive(Bytes bytes, const platform::StopRequest& stop = {});
std::optional<StructureInfo> read_zip(Bytes bytes, std::string_view extension,
                                      const platform::StopRequest& stop = {});

std::string ole_label(std::string_view extension);
std::string text_label(std::string_view extension);
// Number of text bytes (as the text test counts them) in bytes.
std::uint64_t count_text_bytes(Bytes bytes);
// The region kind of a file by the lower-case extension of its name (a name, not an extension).
RegionKind kind_by_extension(std::string_view name);

}  // namespace morvale::analysis