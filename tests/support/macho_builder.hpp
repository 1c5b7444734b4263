#pragma once
// Byte-by-byte builders of small Mach-O images and universal binaries for the reader tests.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/bytes.hpp"

namespace morvale::testing {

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
  MachoWriter(bool is64, bool big) : is64_(is64), big_(big), cmds_(big), data_(big) {}

  void segment(std::string_view name, std::uint64_t vmaddr, std::uint64_t vmsize,
               std::uint64_t fileoff, std::uint64_t filesize,
               const std::vector<MachoSect>& sects = {}) {
    ByteWriter& w = begin(is64_ ? 0x19 : 0x1);
    w.fixed(name, 16);
    w.word(vmaddr, is64_);
    w.word(vmsize, is64_);
    w.word(fileoff, is64_);
    w.word(filesize, is64_);
    w.u32(7);
    w.u32(5);
    w.u32(sects.size());
    w.u32(0);
    for (const MachoSect& s : sects) {
      w.fixed(s.sectname, 16);
      w.fixed(name, 16);
      w.word(vmaddr, is64_);
      w.word(s.size, is64_);
      w.u32(s.offset);
      w.u32(0);
      w.u32(0);
      w.u32(0);
      w.u32(s.flags);
      w.u32(0);
      w.u32(0);
      if (is64_) w.u32(0);
    }
    end();
  }
  void dylib(std::uint32_t cmd, std::string_view path) {
    ByteWriter& w = begin(cmd);
    w.u32(24);
    w.u32(2);
    w.u32(0x10000);
    w.u32(0x10000);
    w.text(path);
    w.u8(0);
    end();
  }
  void main_entry(std::uint64_t entryoff) {
    ByteWriter& w = begin(0x80000028);
    w.u64(entryoff);
    w.u64(0);
    end();
  }
  void unix_thread(std::uint32_t flavor, std::span<const std::uint8_t> state) {
    ByteWriter& w = begin(0x5);
    w.u32(flavor);
    w.u32(state.size() / 4);
    w.raw(state);
    end();
  }
  struct DyldRanges {
    std::uint32_t bind_off = 0, bind_size = 0, weak_off = 0, weak_size = 0;
    std::uint32_t lazy_off = 0, lazy_size = 0, export_off = 0, export_size = 0;
  };
  void dyld_info(const DyldRanges& d, std::uint32_t cmd = 0x80000022) {
    ByteWriter& w = begin(cmd);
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
    ByteWriter& w = begin(cmd);
    w.raw(body);
    end();
  }
  void place(std::uint64_t at, std::span<const std::uint8_t> data) { data_.place(at, data); }

  ByteVec finish(std::uint32_t cputype, std::uint32_t filetype, std::uint64_t total_size = 0) {
    ByteWriter out(big_);
    out.u32(is64_ ? 0xFEEDFACF : 0xFEEDFACE);
    out.u32(cputype);
    out.u32(3);
    out.u32(filetype);
    out.u32(ncmds_);
    out.u32(cmds_.size());
    out.u32(0);
    if (is64_) out.u32(0);
    out.raw(cmds_.bytes());
    ByteVec b = out.bytes();
    const ByteVec& d = data_.bytes();
    if (b.size() < d.size()) b.resize(d.size(), 0);
    for (std::size_t i = out.size(); i < d.size(); ++i) b[i] = d[i];
    if (b.size() < total_size) b.resize(total_size, 0);
    return b;
  }

 private:
  ByteWriter& begin(std::uint32_t cmd) {
    start_ = cmds_.size();
    cmds_.u32(cmd);
    cmds_.u32(0);
    return cmds_;
  }
  void end() {
    cmds_.align(is64_ ? 8 : 4);
    cmds_.patch(start_ + 4, cmds_.size() - start_, 4);
    ++ncmds_;
  }
  bool is64_, big_;
  ByteWriter cmds_, data_;
  std::uint64_t start_ = 0;
  std::uint32_t ncmds_ = 0;
};

// ---- Small Mach-O images ----

inline constexpr std::uint32_t LC_LOAD_DYLIB = 0xC;
inline constexpr std::uint32_t LC_LOAD_WEAK_DYLIB = 0x80000018;
inline constexpr std::uint32_t LC_REEXPORT_DYLIB = 0x8000001F;
inline constexpr std::uint64_t TEXT_BASE = 0x100000000;

// Bind opcode stream: two imports from ordinal 1, one from ordinal 2 bound three times over,
// and binds to a flat lookup and to the image itself, which name no library.
inline ByteVec bind_stream() {
  ByteVec s;
  s.push_back(0x11);  // ordinal 1
  s.push_back(0x40);
  append(s, "_printf");
  s.push_back(0x51);  // type pointer
  s.push_back(0x72);  // segment 2, offset 0
  s.push_back(0x00);
  s.push_back(0x90);  // bind
  s.push_back(0x40);
  append(s, "_malloc");
  s.push_back(0xA0);  // bind, then add 8
  s.push_back(0x08);
  s.push_back(0x3E);  // special ordinal -2: flat lookup
  s.push_back(0x40);
  append(s, "_flat");
  s.push_back(0x90);
  s.push_back(0x12);  // ordinal 2
  s.push_back(0x40);
  append(s, "_foo");
  s.push_back(0x60);  // addend -8
  s.push_back(0x78);
  s.push_back(0xC0);  // bind 3 times, skipping 8
  s.push_back(0x03);
  s.push_back(0x08);
  s.push_back(0x30);  // special ordinal 0: self
  s.push_back(0x40);
  append(s, "_self");
  s.push_back(0xB1);  // bind, then add scaled
  s.push_back(0x00);  // done
  return s;
}

// Weak binds are not imports; this one would name the third library if it were read.
inline ByteVec weak_bind_stream() {
  ByteVec s{0x13, 0x40};
  append(s, "_weak");
  s.push_back(0x90);
  s.push_back(0x00);
  return s;
}

// Two lazy entries, each ending in DONE.
inline ByteVec lazy_bind_stream() {
  ByteVec s{0x72, 0x10, 0x11, 0x40};
  append(s, "_puts");
  s.push_back(0x90);
  s.push_back(0x00);
  s.insert(s.end(), {0x72, 0x18, 0x20, 0x02, 0x40});  // ordinal 2 as ULEB
  append(s, "_bar");
  s.push_back(0x90);
  s.push_back(0x00);
  return s;
}

struct MachoOptions {
  bool is64 = true;
  bool big = false;
  std::uint32_t cputype = 0x01000007;
  std::uint32_t filetype = 2;
  bool dyld_info = true;
};

struct Trie {
  ByteVec bytes;
  std::uint64_t terminals = 0;
};

// Export trie: "_" -> { "main" (terminal), "helper" (terminal) -> "_two" (terminal) }.
inline Trie small_trie() {
  // Node layouts: root, "_" node, "_main", "_helper", "_helper_two".
  const ByteVec terminal{0x03, 0x00, 0x90, 0x10};  // size 3: flags 0, address 0x810
  ByteVec root{0x00, 0x01, '_', 0x00};             // + child offset
  const std::uint64_t under_at = root.size() + 1;
  root.push_back(static_cast<std::uint8_t>(under_at));
  ByteVec under{0x00, 0x02, 'm', 'a', 'i', 'n', 0x00};
  const std::uint64_t under_fixed = under.size() + 1 + 7 + 1;  // "main" off, "helper\0", off
  const std::uint64_t main_at = under_at + under_fixed;
  under.push_back(static_cast<std::uint8_t>(main_at));
  under.insert(under.end(), {'h', 'e', 'l', 'p', 'e', 'r', 0x00});
  ByteVec main_node = terminal;
  main_node.push_back(0x00);  // no children
  const std::uint64_t helper_at = main_at + main_node.size();
  under.push_back(static_cast<std::uint8_t>(helper_at));
  ByteVec helper = terminal;
  helper.insert(helper.end(), {0x01, '_', 't', 'w', 'o', 0x00});
  const std::uint64_t two_at = helper_at + helper.size() + 1;
  helper.push_back(static_cast<std::uint8_t>(two_at));
  ByteVec two = terminal;
  two.push_back(0x00);
  Trie t;
  for (const ByteVec* part : {&root, &under, &main_node, &helper, &two}) append(t.bytes, *part);
  t.terminals = 3;
  return t;
}

// An executable: __PAGEZERO (with file bytes, to show the name alone keeps it out), __TEXT
// with code, C strings and constants, __DATA_CONST, __DATA with zero-fill sections, __DWARF,
// __LINKEDIT holding the dyld streams; three linked libraries and LC_MAIN.
inline ByteVec macho_exe(const MachoOptions& o = {}) {
  MachoWriter m(o.is64, o.big);
  m.segment("__PAGEZERO", 0, TEXT_BASE, 0, 0x100);
  m.segment("__TEXT", TEXT_BASE, 0x2000, 0, 0x2000,
            {{"__text", 0x40, 0x800, 0x80000400},
             {"__cstring", 0x20, 0x900, 0x2},
             {"__const", 0x10, 0xA00, 0}});
  m.segment("__DATA_CONST", TEXT_BASE + 0x2000, 0x1000, 0x2000, 0x1000,
            {{"__got", 0x10, 0x2000, 0x6}});
  m.segment("__DATA", TEXT_BASE + 0x3000, 0x2000, 0x3000, 0x1000,
            {{"__data", 0x20, 0x3000, 0},
             {"__bss", 0x100, 0, 0x1},
             {"__common", 0x40, 0x3800, 0x1},
             {"__thread_bss", 0x40, 0x3900, 0x12},
             {"__huge", 0x40, 0x3A00, 0xC}});
  m.segment("__DWARF", 0, 0, 0x4000, 0x800, {{"__debug_info", 0x100, 0x4000, 0x02000000}});
  m.segment("__LINKEDIT", TEXT_BASE + 0x5000, 0x1000, 0x5000, 0x400);
  m.dylib(LC_LOAD_DYLIB, "/usr/lib/libSystem.B.dylib");
  m.dylib(LC_LOAD_WEAK_DYLIB, "@rpath/libfoo.dylib");
  m.dylib(LC_REEXPORT_DYLIB, "libbar.dylib");
  m.main_entry(0x810);
  const ByteVec bind = bind_stream(), weak = weak_bind_stream(), lazy = lazy_bind_stream();
  const Trie trie = small_trie();
  if (o.dyld_info) {
    m.dyld_info({.bind_off = 0x5000,
                 .bind_size = static_cast<std::uint32_t>(bind.size()),
                 .weak_off = 0x5080,
                 .weak_size = static_cast<std::uint32_t>(weak.size()),
                 .lazy_off = 0x5100,
                 .lazy_size = static_cast<std::uint32_t>(lazy.size()),
                 .export_off = 0x5200,
                 .export_size = static_cast<std::uint32_t>(trie.bytes.size())});
  }
  m.place(0x5000, bind);
  m.place(0x5080, weak);
  m.place(0x5100, lazy);
  m.place(0x5200, trie.bytes);
  return m.finish(o.cputype, o.filetype, 0x5400);
}

// A minimal image: __TEXT with one code section, LC_MAIN and one library, padded to size.
inline ByteVec macho_slice(std::uint32_t cputype, std::uint64_t size,
                           std::string_view library = "/usr/lib/libSystem.B.dylib") {
  MachoWriter m(true, false);
  m.segment("__TEXT", TEXT_BASE, 0x1000, 0, 0x1000, {{"__text", 0x80, 0x400, 0x80000400}});
  m.dylib(LC_LOAD_DYLIB, library);
  m.main_entry(0x420);
  return m.finish(cputype, 2, size);
}

struct FatArch {
  std::uint32_t cputype;
  std::uint32_t offset;
  std::uint32_t size;
};

// A universal header followed by the given images at their offsets.
inline ByteVec fat(const std::vector<FatArch>& archs,
                   const std::vector<std::pair<std::uint32_t, ByteVec>>& images,
                   std::uint32_t declared = 0) {
  ByteWriter w(true);
  w.u32(0xCAFEBABE);
  w.u32(declared != 0 ? declared : archs.size());
  for (const FatArch& a : archs) {
    w.u32(a.cputype);
    w.u32(3);
    w.u32(a.offset);
    w.u32(a.size);
    w.u32(12);
  }
  for (const auto& [at, bytes] : images) w.place(at, bytes);
  return w.bytes();
}

}  // namespace morvale::testing
