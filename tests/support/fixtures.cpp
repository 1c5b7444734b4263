/*
 * Builds small in-memory images of PE, ELF, Mach-O, universal, ar, zip, OLE, shell-text and mixed
 * binary inputs, each laid out with ByteWriter or the archive and zip builders. Every header
 * offset the code writes is matched by a later pad_to to that same offset, so the bytes land where
 * the header says they are. universal_fixture reuses macho_fixture as its two slices. all_fixtures
 * pairs each image with a file name and the family that recognition is expected to report.
 */
#include "support/fixtures.hpp"

#include <cstring>

#include "support/archive_builder.hpp"
#include "support/bytes.hpp"
#include "support/zip_builder.hpp"

namespace morvale::testing {

namespace {

// Repeats the 16-byte pattern until n bytes are written. For example, n = 20 writes one full copy
// and then the pattern's first 4 bytes.
void code_bytes(ByteWriter& b, std::size_t n) {
  static const std::uint8_t pattern[] = {0x55, 0x48, 0x89, 0xE5, 0x48, 0x83, 0xEC, 0x20,
                                         0xE8, 0x00, 0x00, 0x00, 0x00, 0xC9, 0xC3, 0x90};
  for (std::size_t i = 0; i < n; ++i) b.u8(pattern[i % sizeof pattern]);
}

}  // namespace

std::vector<std::uint8_t> pe_fixture(bool pe32_plus) {
  ByteWriter b;
  b.text("MZ");
  b.pad_to(0x3C);
  // This value must agree with pad_to(0x80) below, so that the PE signature sits exactly where
  // this field points.
  b.u32(0x80);  // e_lfanew
  b.pad_to(0x80);
  b.text(std::string("PE\0\0", 4));
  b.u16(pe32_plus ? 0x8664 : 0x14C);  // machine
  b.u16(2);                           // sections
  b.u32(0x5F000000);                  // time stamp
  b.u32(0);
  b.u32(0);
  b.u16(pe32_plus ? 240 : 224);  // optional header size
  b.u16(0x0102);                 // executable image
  const std::size_t opt = b.size();
  b.u16(pe32_plus ? 0x20B : 0x10B);
  b.u8(14);
  b.u8(0);
  b.u32(0x200);  // size of code
  b.u32(0x200);  // initialised data
  b.u32(0);
  b.u32(0x1000);  // entry point RVA
  b.u32(0x1000);  // base of code
  if (pe32_plus) {
    b.u64(0x140000000ull);
  } else {
    b.u32(0x2000);  // base of data
    b.u32(0x400000);
  }
  b.u32(0x1000);  // section alignment
  b.u32(0x200);   // file alignment
  b.u16(6);
  b.u16(0);
  b.u16(0);
  b.u16(0);
  b.u16(6);
  b.u16(0);
  b.u32(0);
  b.u32(0x3000);  // size of image
  b.u32(0x200);   // size of headers
  b.u32(0);
  b.u16(3);  // console subsystem
  b.u16(0x8160);
  // These four size fields are 8 bytes each in PE32+ and 4 bytes in PE32. That 4 × 4 = 16 byte
  // difference is why the optional header size is 240 rather than 224.
  for (int i = 0; i < 4; ++i) pe32_plus ? b.u64(0x100000) : b.u32(0x100000);
  b.u32(0);
  b.u32(16);  // data directories
  for (int i = 0; i < 16; ++i) {
    if (i == 1) {  // import directory inside .rdata
      b.u32(0x2000);
      b.u32(40);
    } else {
      b.u32(0);
      b.u32(0);
    }
  }
  (void)opt;
  // Writes a 40-byte section header: an 8-byte name, six u32 fields, two u16 fields and the flags.
  // Both sections declare 0x200 bytes of virtual size and 0x200 bytes of raw size.
  auto section = [&](const std::string& name, std::uint32_t rva, std::uint32_t raw,
                     std::uint32_t flags) {
    b.fixed(name, 8);
    b.u32(0x200);
    b.u32(rva);
    b.u32(0x200);
    b.u32(raw);
    b.u32(0);
    b.u32(0);
    b.u16(0);
    b.u16(0);
    b.u32(flags);
  };
  section(".text", 0x1000, 0x200, 0x60000020);
  section(".rdata", 0x2000, 0x400, 0x40000040);
  // Headers end at 0x200, which is both the file alignment and the size of headers. .text fills
  // 0x200..0x400, so .rdata raw data starts at 0x400.
  b.pad_to(0x200);
  code_bytes(b, 0x200);
  // .rdata at RVA 0x2000: one import descriptor for KERNEL32.dll with one by-name import.
  const std::uint32_t lookup = 0x2040, name_rva = 0x2080, hint = 0x2090;
  // The 20-byte descriptor holds the lookup RVA, two zero fields, the name RVA, and the address
  // table, which reuses the lookup RVA. With the zeroed terminator, it fills the 40 bytes declared
  // in data directory 1.
  b.u32(lookup);
  b.u32(0);
  b.u32(0);
  b.u32(name_rva);
  b.u32(lookup);
  b.zeros(20);  // terminating descriptor
  b.pad_to(0x400 + 0x40);
  // The lookup entry is as wide as the image's pointer size: one hint/name RVA followed by a zero
  // terminator.
  if (pe32_plus) {
    b.u64(hint);
    b.u64(0);
  } else {
    b.u32(hint);
    b.u32(0);
  }
  b.pad_to(0x400 + 0x80);
  b.text(std::string("KERNEL32.dll\0", 13));
  b.pad_to(0x400 + 0x90);
  b.u16(0);
  b.text(std::string("ExitProcess\0", 12));
  // 0x600 is the end of .rdata's raw data (0x400 + 0x200), so the text written next lies past
  // every section.
  b.pad_to(0x600);
  b.text("overlay bytes after the last section");
  return b.bytes();
}

std::vector<std::uint8_t> elf_fixture(bool is_64, bool big_endian) {
  ByteWriter b(big_endian);
  // This 29-byte table puts .text at offset 1, .data at 7, .shstrtab at 13 and .bss at 23. These
  // are the name offsets passed to sh() below.
  const std::string shstr = std::string("\0.text\0.data\0.shstrtab\0.bss\0", 29);
  b.u8(0x7F);
  b.text("ELF");
  b.u8(is_64 ? 2 : 1);
  b.u8(big_endian ? 2 : 1);
  b.u8(1);
  b.zeros(9);
  b.u16(2);                    // executable
  b.u16(is_64 ? 0x3E : 0x28);  // x86-64 or ARM
  b.u32(1);
  const std::size_t ehsize = is_64 ? 64 : 52;
  const std::size_t phentsize = is_64 ? 56 : 32;
  const std::size_t shentsize = is_64 ? 64 : 40;
  // The sections follow the single program header with no gaps. For 64-bit, .text is at 120, .data
  // at 376, the string table at 440 and the section headers at 440 + 29 + 3 = 472, a multiple of
  // 8. For 32-bit, the section headers fall at 436, a multiple of 4.
  const std::size_t text_off = ehsize + phentsize, text_size = 0x100;
  const std::size_t data_off = text_off + text_size, data_size = 0x40;
  const std::size_t shstr_off = data_off + data_size;
  const std::size_t sh_off = shstr_off + shstr.size() + 3;
  auto addr = [&](std::uint64_t v) { is_64 ? b.u64(v) : b.u32(static_cast<std::uint32_t>(v)); };
  addr(0x400000 + text_off);  // entry
  addr(ehsize);               // program headers
  addr(sh_off);               // section headers
  b.u32(0);
  b.u16(static_cast<std::uint16_t>(ehsize));
  b.u16(static_cast<std::uint16_t>(phentsize));
  b.u16(1);
  b.u16(static_cast<std::uint16_t>(shentsize));
  b.u16(5);
  b.u16(4);  // .shstrtab index
  // One PT_LOAD covering everything.
  b.u32(1);
  // The 64-bit program header places the flags (5) right after the type, while the 32-bit one
  // places them after the sizes. Both give a file and memory size of shstr_off.
  if (is_64) {
    b.u32(5);
    b.u64(0);
    b.u64(0x400000);
    b.u64(0x400000);
    b.u64(shstr_off);
    b.u64(shstr_off);
    b.u64(0x1000);
  } else {
    b.u32(0);
    b.u32(0x400000);
    b.u32(0x400000);
    b.u32(static_cast<std::uint32_t>(shstr_off));
    b.u32(static_cast<std::uint32_t>(shstr_off));
    b.u32(5);
    b.u32(0x1000);
  }
  code_bytes(b, text_size);
  // The .data bytes are i × 7 truncated to 8 bits, so the values wrap after 36 entries.
  for (std::size_t i = 0; i < data_size; ++i) b.u8(static_cast<std::uint8_t>(i * 7));
  b.text(shstr);
  b.pad_to(sh_off);
  auto sh = [&](std::uint32_t name, std::uint32_t type, std::uint64_t flags, std::uint64_t off,
                std::uint64_t size) {
    b.u32(name);
    b.u32(type);
    addr(flags);
    // The null section (type 0) gets address 0 and alignment 0. Every other section is given
    // address 0x400000 + off and alignment 1.
    addr(type == 0 ? 0 : 0x400000 + off);
    addr(off);
    addr(size);
    b.u32(0);
    b.u32(0);
    addr(type == 0 ? 0 : 1);
    addr(0);
  };
  sh(0, 0, 0, 0, 0);
  sh(1, 1, 6, text_off, text_size);       // .text
  sh(7, 1, 3, data_off, data_size);       // .data
  // .bss reuses the string table's offset, with a size of 0x80.
  sh(23, 8, 3, shstr_off, 0x80);          // .bss
  sh(13, 3, 0, shstr_off, shstr.size());  // .shstrtab
  return b.bytes();
}

std::vector<std::uint8_t> macho_fixture(std::uint32_t cpu_type) {
  ByteWriter b;
  b.u32(0xFEEDFACF);
  b.u32(cpu_type);
  b.u32(cpu_type == 0x0100000C ? 0 : 3);
  b.u32(2);  // executable
  b.u32(2);  // load commands
  const std::size_t cmds_at = b.size();
  // This is a placeholder, patched once the commands are written. Here it becomes 152 (a 72-byte
  // segment plus an 80-byte section) plus 24 for the entry command, giving 176.
  b.u32(0);  // sizeofcmds, patched
  b.u32(0);
  b.u32(0);
  const std::size_t start = b.size();
  // LC_SEGMENT_64 __TEXT with one section.
  b.u32(0x19);
  b.u32(72 + 80);
  b.fixed("__TEXT", 16);
  b.u64(0x100000000ull);
  b.u64(0x1000);
  b.u64(0);
  b.u64(0x1000);
  b.u32(5);
  b.u32(5);
  b.u32(1);
  b.u32(0);
  b.fixed("__text", 16);
  b.fixed("__TEXT", 16);
  b.u64(0x100000400ull);
  b.u64(0x100);
  b.u32(0x400);
  b.u32(4);
  b.u32(0);
  b.u32(0);
  b.u32(0x80000400);
  b.u32(0);
  b.u32(0);
  b.u32(0);
  // LC_MAIN: entry at file offset 0x400.
  b.u32(0x80000028);
  b.u32(24);
  b.u64(0x400);
  b.u64(0);
  b.patch(cmds_at, b.size() - start, 4);
  // The code must start at 0x400, because both the section offset and the entry command point
  // there.
  b.pad_to(0x400);
  code_bytes(b, 0x100);
  // Each slice is exactly 0x1000 bytes long, so the slices at 0x1000 and 0x3000 in
  // universal_fixture do not overlap.
  b.pad_to(0x1000);
  return b.bytes();
}

std::vector<std::uint8_t> universal_fixture() {
  const auto x86 = macho_fixture(0x01000007);
  const auto arm = macho_fixture(0x0100000C);
  // Writes in big-endian order, the same flag elf_fixture passes for its big-endian variant.
  ByteWriter b(true);
  b.u32(0xCAFEBABE);
  b.u32(2);
  b.u32(0x01000007);
  b.u32(3);
  b.u32(0x1000);
  b.u32(static_cast<std::uint32_t>(x86.size()));
  b.u32(12);
  b.u32(0x0100000C);
  b.u32(0);
  b.u32(0x3000);
  b.u32(static_cast<std::uint32_t>(arm.size()));
  b.u32(12);
  b.pad_to(0x1000);
  // The slices are appended straight into the writer's buffer between the pad_to calls, so each
  // starts at the offset declared in its header entry: 0x1000 for the first and 0x3000 for the
  // second.
  auto& out = b.bytes();
  out.insert(out.end(), x86.begin(), x86.end());
  b.pad_to(0x3000);
  out.insert(out.end(), arm.begin(), arm.end());
  return out;
}

std::vector<std::uint8_t> archive_fixture() {
  ArchiveBuilder archive;
  archive.owner_and_mode = "0     0     644     ";
  archive.member("/", std::string("\0\0\0\1\0\0\0\x50main\0", 13));
  archive.member("hello.o/", std::string(91, 'h'));
  archive.member("world.o/", std::string(64, '\x90'));
  return archive.bytes();
}

std::vector<std::uint8_t> zip_fixture(const std::vector<std::string>& names) {
  ZipBuilder zip;
  // Each entry's content is derived from its name; for example, "classes.dex" stores "contents of
  // classes.dex".
  for (const auto& name : names) zip.add(name, "contents of " + name);
  return zip.finish();
}

std::vector<std::uint8_t> ole_fixture() {
  ByteWriter b;
  for (std::uint8_t v : {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1}) b.u8(v);
  b.zeros(16);
  b.u16(0x3E);
  b.u16(3);
  b.u16(0xFFFE);
  b.u16(9);
  // Only the signature and the first header fields are set, and the image is padded out to 1024
  // bytes.
  b.pad_to(1024);
  return b.bytes();
}

std::vector<std::uint8_t> text_fixture() {
  ByteWriter b;
  b.text(
      "#!/bin/sh\n# install the thing\nset -e\nfor f in a b c; do\n  echo \"copying $f\"\ndone\n");
  return b.bytes();
}

std::vector<std::uint8_t> mixed_fixture(std::size_t size) {
  std::vector<std::uint8_t> out(size);
  std::uint64_t x = 0x1234567;
  for (std::size_t i = 0; i < size; ++i) {
    // Each 4096-byte block takes one of four kinds in turn: letters and newlines, zeros, the top
    // byte of the generator, and a ramp modulo 251. For example, i = 13000 falls in block 3 and
    // gets 13000 % 251 = 199.
    const std::size_t block = (i / 4096) % 4;
    // The generator advances on every byte, even in blocks that ignore it, so each position's
    // value depends only on its index.
    x = x * 6364136223846793005ull + 1442695040888963407ull;
    if (block == 0)
      out[i] = static_cast<std::uint8_t>(" etaoinshrdlu\n"[(x >> 33) % 14]);
    else if (block == 1)
      out[i] = 0;
    else if (block == 2)
      out[i] = static_cast<std::uint8_t>(x >> 56);
    else
      out[i] = static_cast<std::uint8_t>(i % 251);
  }
  return out;
}

// The set covers both PE widths, a 64-bit little-endian and a 32-bit big-endian ELF, and a mixed
// blob that must stay Unknown.
std::vector<Fixture> all_fixtures() {
  return {
      {"tool.exe", pe_fixture(true), analysis::Family::Pe},
      {"legacy.dll", pe_fixture(false), analysis::Family::Pe},
      {"prog", elf_fixture(true, false), analysis::Family::Elf},
      {"prog32", elf_fixture(false, true), analysis::Family::Elf},
      {"app", macho_fixture(0x01000007), analysis::Family::MachO},
      {"fat", universal_fixture(), analysis::Family::Universal},
      {"libthing.a", archive_fixture(), analysis::Family::Archive},
      {"game.apk", zip_fixture({"AndroidManifest.xml", "classes.dex", "res/icon.png"}),
       analysis::Family::Zip},
      {"lib.jar", zip_fixture({"META-INF/MANIFEST.MF", "a/B.class"}), analysis::Family::Zip},
      {"setup.msi", ole_fixture(), analysis::Family::Ole},
      {"install.sh", text_fixture(), analysis::Family::Text},
      {"blob.bin", mixed_fixture(20000), analysis::Family::Unknown},
  };
}

}  // namespace morvale::testing
