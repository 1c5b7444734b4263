#pragma once
// Our own Mach-O parser: one image, 32- or 64-bit in either byte order, parsed in place at an
// offset of a larger buffer (a slice of a universal binary). Offsets it reports are relative
// to the image's start. The result borrows the buffer.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "detail/reader/bounded_reader.hpp"
#include "platform/stop_request.hpp"

namespace morvale::analysis::exe {

struct MachoSection {
  std::string_view name;  // the 16 raw name bytes
  std::uint64_t size = 0;
  std::uint32_t offset = 0;
  std::uint32_t flags = 0;
};

struct MachoSegment {
  std::string_view name;  // the 16 raw name bytes
  std::uint64_t vmaddr = 0;
  std::uint64_t vmsize = 0;
  std::uint64_t fileoff = 0;
  std::uint64_t filesize = 0;
  // Nothing when the section headers do not fit in the segment command.
  std::optional<std::vector<MachoSection>> sections;
};

// Where the dyld opcode streams and the export trie lie in the image.
struct DyldInfo {
  std::uint32_t bind_off = 0, bind_size = 0;
  std::uint32_t lazy_bind_off = 0, lazy_bind_size = 0;
  std::uint32_t export_off = 0, export_size = 0;
};

struct MachoImage {
  BoundedReader image;  // the image's own bytes, in its byte order
  bool is64 = false;
  std::uint32_t cputype = 0;
  std::uint32_t filetype = 0;
  std::uint32_t sizeofcmds = 0;
  std::vector<MachoSegment> segments;
  std::uint64_t entry = 0;  // virtual address, 0 when the image declares none
  // Linked library paths (raw bytes), led by the placeholder "self" so that a bind ordinal
  // indexes the list directly.
  std::vector<std::string_view> libraries;
  std::optional<DyldInfo> dyld_info;
};

struct MachoImport {
  std::string_view symbol;
  std::string_view library;       // path of the library it is bound from
  std::size_t library_index = 0;  // its position in MachoImage::libraries
};

inline constexpr std::uint32_t CPU_X_86 = 7;
inline constexpr std::uint32_t kCpuX86_64 = 0x01000007;
inline constexpr std::uint32_t CPU_ARM = 12;
inline constexpr std::uint32_t CPU_ARM_64 = 0x0100000C;
inline constexpr std::uint32_t kCpuArm64_32 = 0x0200000C;
inline constexpr std::uint32_t CPU_POWER_PC = 18;
inline constexpr std::uint32_t CPU_POWER_PC_64 = 0x01000012;

// Parses the image at [base, base + extent) of buffer. Nothing when that range is not a
// Mach-O image or its header or load commands are inconsistent.
std::optional<MachoImage> parse_macho(std::span<const std::uint8_t> buffer, std::uint64_t base,
                                      std::uint64_t extent, const platform::StopRequest& stop = {});

// One import per bind action of the bind and lazy-bind streams (weak binds are not imports);
// binds to the image itself, the main executable or a flat lookup are skipped. Nothing when the
// image has no binding information or a stream is malformed.
std::optional<std::vector<MachoImport>> macho_imports(const MachoImage& image);

// The number of exports: one per terminal node of the export trie. Nothing when the image has
// no export information or the trie is malformed (out of bounds, too deep, or a node met twice).
std::optional<std::uint64_t> macho_export_count(const MachoImage& image);

}  // namespace morvale::analysis::exe
