/*
 * Builds test images byte by byte: Writer appends or overwrites integers of 1 to 8 bytes in a
 * chosen byte order, growing its vector with zeros as needed, and both format writers sit on it.
 * ElfWriter puts data blobs after a reserved header and records sections and segments; finish then
 * appends the name table, program headers and section headers and fills in the header, so it comes
 * after every add. MachoWriter writes load commands into one Writer and payload into another, and
 * its finish puts the header before the commands and lays the payload over whatever lies past
 * them.
 */
#pragma once
// Byte-by-byte builders of small ELF and Mach-O images for the reader tests.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace morvale::testimg {

using ByteVec = std::vector<std::uint8_t>;

// Little-endian patch and read of a built image, for the corruption tests.
inline void put_le(ByteVec& b, std::uint64_t at, std::uint64_t v, unsigned width) {
  // b must already hold at + width bytes; bits of v above width bytes are dropped.
  for (unsigned i = 0; i < width; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline std::uint64_t get_le(const ByteVec& b, std::uint64_t at, unsigned width) {
  std::uint64_t v = 0;
  // Least significant byte first: 0x34 0x12 at width 2 reads as 0x1234.
  for (unsigned i = 0; i < width; ++i) v |= std::uint64_t{b[at + i]} << (8 * i);
  return v;
}

// Appends and patches integers in a chosen byte order.
class Writer {
 public:
  explicit Writer(bool big_endian) : big_(big_endian) {}
  ByteVec& bytes() { return b_; }
  std::uint64_t size() const { return b_.size(); }

  // grow appends width zero bytes and returns where they start; patch then fills them in order.
  void put(std::uint64_t v, unsigned width) { patch(grow(width), v, width); }
  void u8(std::uint64_t v) { put(v, 1); }
  void u16(std::uint64_t v) { put(v, 2); }
  void u32(std::uint64_t v) { put(v, 4); }
  void u64(std::uint64_t v) { put(v, 8); }
  // Address-sized fields: 8 bytes when wide, otherwise the low 4 bytes of v.
  void word(std::uint64_t v, bool wide) { put(v, wide ? 8 : 4); }
  void raw(std::span<const std::uint8_t> data) { b_.insert(b_.end(), data.begin(), data.end()); }
  void text(std::string_view s) { b_.insert(b_.end(), s.begin(), s.end()); }
  // A name in a fixed-width, zero-padded field.
  void fixed(std::string_view s, std::size_t width) {
    // Longer names are cut to width, and an exact fit gets no terminating zero.
    for (std::size_t i = 0; i < width; ++i) b_.push_back(i < s.size() ? static_cast<std::uint8_t>(s[i]) : 0);
  }
  void pad_to(std::uint64_t n) {
    // Never shrinks the buffer.
    if (b_.size() < n) b_.resize(n, 0);
  }
  // Rounds the size up to a multiple of a, which must not be 0: size 53 with a = 8 pads to 56, and
  // a = 1 changes nothing.
  void align(std::uint64_t a) { pad_to((size() + a - 1) / a * a); }
  void patch(std::uint64_t at, std::uint64_t v, unsigned width) {
    // Writing past the end first zero-fills up to at + width, so a field can be patched before the
    // bytes around it exist.
    if (b_.size() < at + width) b_.resize(at + width, 0);
    for (unsigned i = 0; i < width; ++i) {
      // Big-endian puts the high byte first: v = 0x1234 at width 2 gives 0x12 0x34, little-endian
      // gives 0x34 0x12.
      const unsigned shift = 8 * (big_ ? width - 1 - i : i);
      b_[at + i] = static_cast<std::uint8_t>(v >> shift);
    }
  }
  void place(std::uint64_t at, std::span<const std::uint8_t> data) {
    // Grows as patch does and overwrites instead of inserting.
    if (b_.size() < at + data.size()) b_.resize(at + data.size(), 0);
    for (std::size_t i = 0; i < data.size(); ++i) b_[at + i] = data[i];
  }

 private:
  std::uint64_t grow(unsigned width) {
    const std::uint64_t at = b_.size();
    b_.resize(at + width, 0);
    return at;
  }
  bool big_;
  ByteVec b_;
};

inline ByteVec bytes_of(std::string_view s) { return ByteVec(s.begin(), s.end()); }

// ---- ELF ----

struct ElfSym {
  std::uint32_t name = 0;
  std::uint8_t info = 0;
  std::uint16_t shndx = 0;
};

// 64-bit entries are name, info, a zero byte, shndx and two zero 8-byte fields, 24 bytes in all;
// 32-bit entries put two zero 4-byte fields before info, the zero byte and shndx, 16 bytes in all.
inline ByteVec elf_symbols(bool is64, bool big, const std::vector<ElfSym>& syms) {
  Writer w(big);
  for (const ElfSym& s : syms) {
    w.u32(s.name);
    if (is64) {
      w.u8(s.info);
      w.u8(0);
      w.u16(s.shndx);
      w.u64(0);
      w.u64(0);
    } else {
      w.u32(0);
      w.u32(0);
      w.u8(s.info);
      w.u8(0);
      w.u16(s.shndx);
    }
  }
  return w.bytes();
}

// Each tag and value is one address-sized word, and a closing pair of zeros is always appended
// after the given tags.
inline ByteVec elf_dynamic(bool is64, bool big, const std::vector<std::pair<std::uint64_t, std::uint64_t>>& tags) {
  Writer w(big);
  for (const auto& [tag, value] : tags) {
    w.word(tag, is64);
    w.word(value, is64);
  }
  w.word(0, is64);
  w.word(0, is64);
  return w.bytes();
}

// Lays out an ELF file: header, then data blobs, then the section-name table, program headers
// and section headers, all at offsets chosen as they are added.
class ElfWriter {
 public:
  // Reserves the 64- or 52-byte header up front so the first add_data lands after it; finish
  // writes the header into these bytes.
  ElfWriter(bool is64, bool big) : is64_(is64), big_(big), w_(big) { w_.pad_to(is64 ? 64 : 52); }

  bool is64() const { return is64_; }
  bool big() const { return big_; }

  // Returns the blob's file offset, for use in add_section and add_segment.
  std::uint64_t add_data(std::span<const std::uint8_t> data, std::uint64_t alignment = 8) {
    w_.align(alignment);
    const std::uint64_t at = w_.size();
    w_.raw(data);
    return at;
  }
  void add_section(std::string_view name, std::uint32_t type, std::uint64_t flags, std::uint64_t offset,
                   std::uint64_t size, std::uint64_t entsize = 0) {
    // Offset and size are stored unchecked, so tests can describe sections that run off the file
    // or lie at offset 0.
    sections_.push_back(Section{std::string(name), type, flags, offset, size, entsize});
  }
  void add_segment(std::uint32_t type, std::uint32_t flags, std::uint64_t offset, std::uint64_t vaddr,
                   std::uint64_t filesz) {
    segments_.push_back(Segment{type, flags, offset, vaddr, filesz});
  }

  // strip: leave out the section headers (e_shoff = 0, e_shnum = 0).
  ByteVec finish(std::uint16_t type, std::uint16_t machine, std::uint64_t entry, bool strip = false) {
    // These stay 0 when stripped, so e_shoff, e_shnum and e_shstrndx all come out 0.
    std::uint64_t shstr_at = 0, shstr_size = 0;
    std::vector<std::uint32_t> name_at;
    if (!strip) {
      // The table starts with one NUL, so offset 0 is the empty name; each section's name offset
      // is taken before its text is added.
      std::string names(1, '\0');
      for (const Section& s : sections_) {
        name_at.push_back(static_cast<std::uint32_t>(names.size()));
        names += s.name;
        names += '\0';
      }
      // .shstrtab names itself, last.
      name_at.push_back(static_cast<std::uint32_t>(names.size()));
      names += ".shstrtab";
      names += '\0';
      shstr_at = add_data(bytes_of(names), 1);
      shstr_size = names.size();
    }
    w_.align(8);
    // e_phoff is 0 when there are no segments.
    const std::uint64_t phoff = segments_.empty() ? 0 : w_.size();
    for (const Segment& p : segments_) {
      w_.u32(p.type);
      if (is64_) {
        w_.u32(p.flags);
        w_.u64(p.offset);
        w_.u64(p.vaddr);
        // The physical address repeats vaddr and the memory size repeats filesz; the last field is
        // an alignment of 8.
        w_.u64(p.vaddr);
        w_.u64(p.filesz);
        w_.u64(p.filesz);
        w_.u64(8);
      } else {
        // 32-bit program headers carry flags after the sizes, so the same fields go out in another
        // order.
        w_.u32(p.offset);
        w_.u32(p.vaddr);
        w_.u32(p.vaddr);
        w_.u32(p.filesz);
        w_.u32(p.filesz);
        w_.u32(p.flags);
        w_.u32(4);
      }
    }
    std::uint64_t shoff = 0, shnum = 0, shstrndx = 0;
    if (!strip) {
      shoff = w_.size();
      // Index 0 is an all-zero header, so the caller's sections start at index 1 and .shstrtab
      // takes the last index.
      section_header(0, 0, 0, 0, 0, 0);
      for (std::size_t i = 0; i < sections_.size(); ++i) {
        const Section& s = sections_[i];
        section_header(name_at[i], s.type, s.flags, s.offset, s.size, s.entsize);
      }
      section_header(name_at.back(), 3, 0, shstr_at, shstr_size, 0);
      // Three added sections give shnum 5 and shstrndx 4.
      shnum = sections_.size() + 2;
      shstrndx = shnum - 1;
    }
    ByteVec& b = w_.bytes();
    // Magic, class (2 for 64-bit, 1 for 32-bit), data (2 big, 1 little) and version 1; the
    // remaining ident bytes are zero.
    const std::uint8_t ident[16] = {0x7F, 'E', 'L', 'F', static_cast<std::uint8_t>(is64_ ? 2 : 1),
                                    static_cast<std::uint8_t>(big_ ? 2 : 1), 1};
    // The constructor reserved the header bytes, so these writes stay inside the buffer.
    for (int i = 0; i < 16; ++i) b[i] = ident[i];
    w_.patch(16, type, 2);
    w_.patch(18, machine, 2);
    w_.patch(20, 1, 4);
    const unsigned ww = is64_ ? 8 : 4;
    w_.patch(24, entry, ww);
    w_.patch(24 + ww, phoff, ww);
    w_.patch(24 + 2 * ww, shoff, ww);
    // e_flags stays zero; tail is 52 for 64-bit (24 + 3*8 + 4) and 40 for 32-bit (24 + 3*4 + 4).
    const std::uint64_t tail = 24 + 3 * ww + 4;  // after e_flags
    w_.patch(tail, is64_ ? 64 : 52, 2);
    // Entry sizes 56 and 64 in 64-bit form, 32 and 40 in 32-bit, match what the loop above and
    // section_header write.
    w_.patch(tail + 2, is64_ ? 56 : 32, 2);
    w_.patch(tail + 4, segments_.size(), 2);
    w_.patch(tail + 6, is64_ ? 64 : 40, 2);
    w_.patch(tail + 8, shnum, 2);
    w_.patch(tail + 10, shstrndx, 2);
    return b;
  }

 private:
  struct Section {
    std::string name;
    std::uint32_t type;
    std::uint64_t flags, offset, size, entsize;
  };
  struct Segment {
    std::uint32_t type, flags;
    std::uint64_t offset, vaddr, filesz;
  };
  void section_header(std::uint32_t name, std::uint32_t type, std::uint64_t flags, std::uint64_t offset,
                      std::uint64_t size, std::uint64_t entsize) {
    w_.u32(name);
    w_.u32(type);
    w_.word(flags, is64_);
    w_.word(0, is64_);  // sh_addr
    w_.word(offset, is64_);
    w_.word(size, is64_);
    w_.u32(0);  // sh_link
    w_.u32(0);  // sh_info
    // sh_addralign is 1 for every section.
    w_.word(1, is64_);
    w_.word(entsize, is64_);
  }
  bool is64_, big_;
  Writer w_;
  std::vector<Section> sections_;
  std::vector<Segment> segments_;
};

// ---- Mach-O ----

struct MachoSect {
  std::string sectname;
  std::uint64_t size = 0;
  std::uint32_t offset = 0;
  std::uint32_t flags = 0;
};

// Builds load commands one by one, then the header in front of them; data goes at fixed
// offsets past the commands.
class MachoWriter {
 public:
  // cmds_ holds the load commands; data_ holds payload placed at absolute file offsets.
  MachoWriter(bool is64, bool big) : is64_(is64), big_(big), cmds_(big), data_(big) {}

  void segment(std::string_view name, std::uint64_t vmaddr, std::uint64_t vmsize, std::uint64_t fileoff,
               std::uint64_t filesize, const std::vector<MachoSect>& sects = {}) {
    // The command number depends on the word size; names are 16-byte zero-padded fields.
    Writer& w = begin(is64_ ? 0x19 : 0x1);
    w.fixed(name, 16);
    w.word(vmaddr, is64_);
    w.word(vmsize, is64_);
    w.word(fileoff, is64_);
    w.word(filesize, is64_);
    w.u32(7);
    w.u32(5);
    // nsects counts the section records written just below.
    w.u32(sects.size());
    w.u32(0);
    for (const MachoSect& s : sects) {
      w.fixed(s.sectname, 16);
      w.fixed(name, 16);
      // Every section record takes the segment's vmaddr as its address and the segment's name as
      // its segment name.
      w.word(vmaddr, is64_);
      w.word(s.size, is64_);
      w.u32(s.offset);
      w.u32(0);
      w.u32(0);
      w.u32(0);
      w.u32(s.flags);
      w.u32(0);
      w.u32(0);
      // 64-bit section records carry one more zero 4-byte field.
      if (is64_) w.u32(0);
    }
    end();
  }
  void dylib(std::uint32_t cmd, std::string_view path) {
    Writer& w = begin(cmd);
    // 24 is where the path starts within the command: 8 bytes of cmd and cmdsize plus four 4-byte
    // fields; the NUL-terminated path follows.
    w.u32(24);
    w.u32(2);
    w.u32(0x10000);
    w.u32(0x10000);
    w.text(path);
    w.u8(0);
    end();
  }
  void main_entry(std::uint64_t entryoff) {
    Writer& w = begin(0x80000028);
    w.u64(entryoff);
    w.u64(0);
    end();
  }
  void unix_thread(std::uint32_t flavor, std::span<const std::uint8_t> state) {
    Writer& w = begin(0x5);
    w.u32(flavor);
    // The count is in 4-byte units: 16 bytes of state give 4.
    w.u32(state.size() / 4);
    w.raw(state);
    end();
  }
  struct DyldRanges {
    std::uint32_t bind_off = 0, bind_size = 0, weak_off = 0, weak_size = 0;
    std::uint32_t lazy_off = 0, lazy_size = 0, export_off = 0, export_size = 0;
  };
  // cmd can be overridden to write the same layout under another command number; the two leading
  // fields are always zero.
  void dyld_info(const DyldRanges& d, std::uint32_t cmd = 0x80000022) {
    Writer& w = begin(cmd);
    w.u32(0);
    w.u32(0);
    w.u32(d.bind_off);
    w.u32(d.bind_size);
    w.u32(d.weak_off);
    w.u32(d.weak_size);
    w.u32(d.lazy_off);
    w.u32(d.lazy_size);
    w.u32(d.export_off);
    w.u32(d.export_size);
    end();
  }
  // Any command with a raw body (after cmd and cmdsize).
  void command(std::uint32_t cmd, std::span<const std::uint8_t> body) {
    Writer& w = begin(cmd);
    w.raw(body);
    end();
  }
  // Bytes placed inside the header and command area are dropped by finish.
  void place(std::uint64_t at, std::span<const std::uint8_t> data) { data_.place(at, data); }

  ByteVec finish(std::uint32_t cputype, std::uint32_t filetype, std::uint64_t total_size = 0) {
    Writer out(big_);
    out.u32(is64_ ? 0xFEEDFACF : 0xFEEDFACE);
    out.u32(cputype);
    out.u32(3);
    out.u32(filetype);
    out.u32(ncmds_);
    // Size of all commands, including the padding end added.
    out.u32(cmds_.size());
    out.u32(0);
    if (is64_) out.u32(0);
    out.raw(cmds_.bytes());
    ByteVec b = out.bytes();
    const ByteVec& d = data_.bytes();
    if (b.size() < d.size()) b.resize(d.size(), 0);
    // data_ is copied only past the header and commands, so commands win where the two overlap:
    // with a 32-byte header and 72 bytes of commands, data_ counts from offset 104.
    for (std::size_t i = out.size(); i < d.size(); ++i) b[i] = d[i];
    // total_size only pads; a smaller value cuts nothing.
    if (b.size() < total_size) b.resize(total_size, 0);
    return b;
  }

 private:
  // cmdsize starts as 0 and is filled in by end; start_ marks the one open command, so commands
  // cannot nest.
  Writer& begin(std::uint32_t cmd) {
    start_ = cmds_.size();
    cmds_.u32(cmd);
    cmds_.u32(0);
    return cmds_;
  }
  void end() {
    // Pads each command to 8 bytes in 64-bit files, 4 in 32-bit, and counts the padding in
    // cmdsize: a dylib with a 7-character path gives 8 + 16 + 8 = 32 bytes.
    cmds_.align(is64_ ? 8 : 4);
    cmds_.patch(start_ + 4, cmds_.size() - start_, 4);
    ++ncmds_;
  }
  bool is64_, big_;
  Writer cmds_, data_;
  std::uint64_t start_ = 0;
  std::uint32_t ncmds_ = 0;
};

// Unsigned LEB128: seven bits per byte, lowest first, with the high bit set while more follow; 300
// gives 0xAC 0x02 and 0 gives a single 0x00.
inline ByteVec uleb(std::uint64_t v) {
  ByteVec out;
  do {
    std::uint8_t b = v & 0x7F;
    v >>= 7;
    if (v != 0) b |= 0x80;
    out.push_back(b);
  } while (v != 0);
  return out;
}

inline void append(ByteVec& to, const ByteVec& more) { to.insert(to.end(), more.begin(), more.end()); }
// The string form adds a NUL terminator; the byte form adds nothing.
inline void append(ByteVec& to, std::string_view s) {
  to.insert(to.end(), s.begin(), s.end());
  to.push_back(0);
}

}  // namespace morvale::testimg
