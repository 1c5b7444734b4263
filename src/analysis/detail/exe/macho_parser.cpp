#include "detail/exe/macho_parser.hpp"

#include "detail/reader/stop_check.hpp"

namespace morvale::analysis::exe {

namespace {

constexpr std::uint32_t MAGIC_32 = 0xFEEDFACE;
constexpr std::uint32_t MAGIC_64 = 0xFEEDFACF;
constexpr std::uint32_t CIGAM_32 = 0xCEFAEDFE;
constexpr std::uint32_t CIGAM_64 = 0xCFFAEDFE;

constexpr std::uint32_t LC_SEGMENT = 0x1;
constexpr std::uint32_t LC_UNIXTHREAD = 0x5;
constexpr std::uint32_t LC_LOAD_DYLIB = 0xC;
constexpr std::uint32_t LC_SEGMENT_64 = 0x19;
constexpr std::uint32_t LC_LAZY_LOAD_DYLIB = 0x20;
constexpr std::uint32_t LC_DYLD_INFO = 0x22;
constexpr std::uint32_t LC_LOAD_WEAK_DYLIB = 0x80000018;
constexpr std::uint32_t LC_REEXPORT_DYLIB = 0x8000001F;
constexpr std::uint32_t LC_DYLD_INFO_ONLY = 0x80000022;
constexpr std::uint32_t LC_LOAD_UPWARD_DYLIB = 0x80000023;
constexpr std::uint32_t LC_MAIN = 0x80000028;

// What the load commands leave to be resolved once all of them are read.
struct EntryHints {
  std::optional<std::uint64_t> main_offset;  // LC_MAIN: a file offset
  std::optional<std::uint64_t> thread_pc;    // LC_UNIXTHREAD: a virtual address
};

bool is_dylib_command(std::uint32_t cmd) {
  return cmd == LC_LOAD_DYLIB || cmd == LC_LOAD_WEAK_DYLIB || cmd == LC_REEXPORT_DYLIB ||
         cmd == LC_LAZY_LOAD_DYLIB || cmd == LC_LOAD_UPWARD_DYLIB;
}

std::optional<std::vector<MachoSection>> read_sections(const BoundedReader& cmd, bool is64,
                                                       std::uint32_t nsects) {
  const std::uint64_t first = is64 ? 72 : 56, size = is64 ? 80 : 68;
  const auto bytes = checked_mul(nsects, size);
  if (!bytes || !cmd.contains(first, *bytes)) return std::nullopt;
  std::vector<MachoSection> out;
  out.reserve(nsects);
  for (std::uint64_t i = 0; i < nsects; ++i) {
    const std::uint64_t at = first + i * size;
    MachoSection s;
    s.name = *cmd.chars(at, 16);
    s.size = *cmd.word(at + (is64 ? 40 : 36), is64);
    s.offset = *cmd.u32(at + (is64 ? 48 : 40));
    s.flags = *cmd.u32(at + (is64 ? 64 : 56));
    out.push_back(s);
  }
  return out;
}

std::optional<MachoSegment> read_segment(const BoundedReader& cmd, bool is64) {
  if (!cmd.contains(0, is64 ? 72 : 56)) return std::nullopt;
  MachoSegment s;
  s.name = *cmd.chars(8, 16);
  const std::uint64_t step = is64 ? 8 : 4;
  s.vmaddr = *cmd.word(24, is64);
  s.vmsize = *cmd.word(24 + step, is64);
  s.fileoff = *cmd.word(24 + 2 * step, is64);
  s.filesize = *cmd.word(24 + 3 * step, is64);
  s.sections = read_sections(cmd, is64, *cmd.u32(24 + 4 * step + 8));
  return s;
}

// The linked library's path: the text at the command's name offset, up to its terminator or
// the command's end.
std::optional<std::string_view> read_dylib_path(const BoundedReader& cmd) {
  if (!cmd.contains(0, 24)) return std::nullopt;
  const std::uint32_t name_at = *cmd.u32(8);
  if (name_at < 24 || name_at >= cmd.size()) return std::nullopt;
  const auto terminated = cmd.terminated_string(name_at, cmd.size());
  if (terminated) return terminated;
  return cmd.chars(name_at, cmd.size() - name_at);
}

std::optional<DyldInfo> read_dyld_info(const BoundedReader& cmd) {
  if (!cmd.contains(0, 48)) return std::nullopt;
  DyldInfo d;
  d.bind_off = *cmd.u32(16);
  d.bind_size = *cmd.u32(20);
  d.lazy_bind_off = *cmd.u32(32);
  d.lazy_bind_size = *cmd.u32(36);
  d.export_off = *cmd.u32(40);
  d.export_size = *cmd.u32(44);
  return d;
}

// Which thread-state flavour carries the program counter for a processor, and where.
struct PcSlot {
  std::uint32_t flavor;
  std::uint64_t offset;
  bool wide;
};

std::optional<PcSlot> pc_slot(std::uint32_t cputype) {
  switch (cputype) {
    case CPU_X_86: return PcSlot{1, 40, false};    // x86_THREAD_STATE32: eip
    case kCpuX86_64: return PcSlot{4, 128, true};  // x86_THREAD_STATE64: rip
    case CPU_ARM: return PcSlot{1, 60, false};     // ARM_THREAD_STATE: pc
    case CPU_ARM_64:
    case kCpuArm64_32: return PcSlot{6, 256, true};   // ARM_THREAD_STATE64: pc
    case CPU_POWER_PC: return PcSlot{1, 0, false};    // PPC_THREAD_STATE: srr0
    case CPU_POWER_PC_64: return PcSlot{5, 0, true};  // PPC_THREAD_STATE64: srr0
    default: return std::nullopt;
  }
}

// The program counter of the thread state; each flavour is a (flavor, count) pair followed by
// count 32-bit words. Nothing for other processors or when no state of the right flavour fits.
std::optional<std::uint64_t> read_thread_pc(const BoundedReader& cmd, std::uint32_t cputype) {
  const auto slot = pc_slot(cputype);
  if (!slot) return std::nullopt;
  std::uint64_t at = 8;
  while (cmd.contains(at, 8)) {
    const std::uint32_t flavor = *cmd.u32(at);
    const std::uint64_t words = *cmd.u32(at + 4);
    const std::uint64_t state = at + 8;
    if (flavor == slot->flavor) return cmd.word(state + slot->offset, slot->wide);
    if (words * 4 > cmd.size() - state)
      return std::nullopt;  // also ends the walk: each step moves on
    at = state + words * 4;
  }
  return std::nullopt;
}

bool read_command(const BoundedReader& cmd, std::uint32_t kind, MachoImage& image,
                  EntryHints& hints) {
  if (kind == LC_SEGMENT || kind == LC_SEGMENT_64) {
    const auto segment = read_segment(cmd, kind == LC_SEGMENT_64);
    if (!segment) return false;
    image.segments.push_back(*segment);
  } else if (is_dylib_command(kind)) {
    const auto path = read_dylib_path(cmd);
    if (!path) return false;
    image.libraries.push_back(*path);
  } else if (kind == LC_DYLD_INFO || kind == LC_DYLD_INFO_ONLY) {
    const auto info = read_dyld_info(cmd);
    if (!info) return false;
    image.dyld_info = *info;
  } else if (kind == LC_MAIN) {
    const auto offset = cmd.u64(8);
    if (!offset) return false;
    hints.main_offset = *offset;
  } else if (kind == LC_UNIXTHREAD) {
    hints.thread_pc = read_thread_pc(cmd, image.cputype);
  }
  return true;
}

// LC_MAIN stores a file offset: the address is that offset within the segment that maps the
// image's start, __TEXT by name or else the first segment with file bytes at offset 0. Without
// such a segment the offset stands for itself.
std::uint64_t resolve_entry(const MachoImage& image, const EntryHints& hints) {
  if (!hints.main_offset) return hints.thread_pc.value_or(0);
  const MachoSegment* start = nullptr;
  for (const MachoSegment& s : image.segments) {
    if (s.name.substr(0, s.name.find('\0')) == "__TEXT") {
      start = &s;
      break;
    }
    if (start == nullptr && s.fileoff == 0 && s.filesize != 0) start = &s;
  }
  // An address is a number, not a read: wrapping here cannot reach outside the buffer.
  return start == nullptr ? *hints.main_offset : start->vmaddr + *hints.main_offset;
}

}  // namespace

std::optional<MachoImage> parse_macho(std::span<const std::uint8_t> buffer, std::uint64_t base,
                                      std::uint64_t extent, const platform::StopRequest& stop) {
  const BoundedReader whole(buffer, ByteOrder::Big);
  const auto region = whole.subspan(base, extent);
  if (!region) return std::nullopt;
  const auto magic = BoundedReader(*region, ByteOrder::Big).u32(0);
  if (!magic) return std::nullopt;
  MachoImage image;
  ByteOrder order = ByteOrder::Big;
  if (*magic == MAGIC_32 || *magic == MAGIC_64) {
    image.is64 = *magic == MAGIC_64;
  } else if (*magic == CIGAM_32 || *magic == CIGAM_64) {
    image.is64 = *magic == CIGAM_64;
    order = ByteOrder::Little;
  } else {
    return std::nullopt;
  }
  image.image = BoundedReader(*region, order);
  const BoundedReader& r = image.image;
  const std::uint64_t header_size = image.is64 ? 32 : 28;
  if (!r.contains(0, header_size)) return std::nullopt;
  image.cputype = *r.u32(4);
  image.filetype = *r.u32(12);
  const std::uint32_t ncmds = *r.u32(16);
  image.sizeofcmds = *r.u32(20);
  const auto commands = r.sub_reader(header_size, image.sizeofcmds);
  if (!commands) return std::nullopt;
  // Every command takes at least 8 bytes, so the count is bounded by the commands' size.
  if (ncmds > commands->size() / 8) return std::nullopt;

  image.libraries.push_back("self");
  EntryHints hints;
  std::uint64_t at = 0;
  for (std::uint32_t i = 0; i < ncmds; ++i) {
    check_stop(stop, i);
    const auto kind = commands->u32(at), size = commands->u32(at + 4);
    if (!kind || !size || *size < 8) return std::nullopt;
    const auto cmd = commands->sub_reader(at, *size);
    if (!cmd || !read_command(*cmd, *kind, image, hints)) return std::nullopt;
    at += *size;
  }
  image.entry = resolve_entry(image, hints);
  return image;
}

}  // namespace morvale::analysis::exe
