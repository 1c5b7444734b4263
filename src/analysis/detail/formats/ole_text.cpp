// The label and kind tables of the later recognition tests: OLE compound files, text, and the
// region kind of a file by its extension.
#include <algorithm>
#include <array>
#include <string_view>

#include "detail/formats/readers.hpp"
#include "detail/formats/structure.hpp"

namespace morvale::analysis {

namespace {

// One row of EXTENSION_KINDS; kind_by_extension compares the extension with == against the
// lower-cased extension of the name, so only lower-case rows can ever match.
struct Entry {
  std::string_view extension;
  RegionKind kind;
};

// One-letter aliases so that each table row fits in a few characters; they are local to this file.
constexpr RegionKind C = RegionKind::Code;
constexpr RegionKind R = RegionKind::Resources;
constexpr RegionKind D = RegionKind::Debug;
constexpr RegionKind S = RegionKind::Signature;
constexpr RegionKind T = RegionKind::TextData;

// Scanned in order, and the first row equal to the extension decides. An extension found in no
// row, including ones that TEXT_LABELS knows such as "pl" or "bash", gives RegionKind::Data.
constexpr Entry EXTENSION_KINDS[] = {
    {"a", C},          {"o", C},    {"so", C},   {"art", C},   {"dex", C},    {"dll", C},
    {"elf", C},        {"exe", C},  {"lib", C},  {"oat", C},   {"ocx", C},    {"pyd", C},
    {"sys", C},        {"node", C}, {"odex", C}, {"vdex", C},  {"wasm", C},   {"class", C},
    {"dylib", C},      {"bmp", R},  {"car", R},  {"cur", R},   {"gif", R},    {"ico", R},
    {"jpg", R},        {"m4a", R},  {"mp3", R},  {"mp4", R},   {"nib", R},    {"ogg", R},
    {"otf", R},        {"pak", R},  {"png", R},  {"svg", R},   {"ttf", R},    {"wav", R},
    {"arsc", R},       {"icns", R}, {"jpeg", R}, {"webp", R},  {"woff", R},   {"woff2", R},
    {"map", D},        {"pdb", D},  {"dsym", D}, {"dwarf", D}, {"ec", S},     {"cat", S},
    {"dsa", S},        {"p7s", S},  {"p7x", S},  {"rsa", S},   {"js", T},     {"kt", T},
    {"md", T},         {"mf", T},   {"py", T},   {"rb", T},    {"sf", T},     {"sh", T},
    {"ts", T},         {"bat", T},  {"cfg", T},  {"cmd", T},   {"css", T},    {"csv", T},
    {"htm", T},        {"ini", T},  {"lua", T},  {"mjs", T},   {"ps1", T},    {"txt", T},
    {"xml", T},        {"yml", T},  {"html", T}, {"java", T},  {"json", T},   {"psd1", T},
    {"psm1", T},       {"toml", T}, {"yaml", T}, {"plist", T}, {"nuspec", T}, {"strings", T},
    {"properties", T},
};

struct Label {
  std::string_view extension;
  std::string_view label;
};

// Looked up with the extension exactly as the caller passes it; nothing here lower-cases it.
constexpr Label TEXT_LABELS[] = {
    {"py", "Python script"},       {"js", "JavaScript source"}, {"mjs", "JavaScript source"},
    {"cjs", "JavaScript source"},  {"sh", "shell script"},      {"bash", "shell script"},
    {"rb", "Ruby script"},         {"pl", "Perl script"},       {"ps1", "PowerShell script"},
    {"psm1", "PowerShell script"}, {"bat", "batch script"},     {"cmd", "batch script"},
    {"lua", "Lua script"},
};

// Tab, line feed, carriage return, printable ASCII (32 to 126) and every byte from 128 up count as
// text, so UTF-8 bytes count whether or not they form valid sequences. NUL and the other control
// bytes do not.
constexpr std::array<bool, 256> text_byte_table() {
  std::array<bool, 256> t{};
  for (int b = 0; b < 256; ++b)
    t[b] = b == 9 || b == 10 || b == 13 || (b >= 32 && b <= 126) || b >= 128;
  return t;
}

}  // namespace

// Takes a file name (or path); the table is applied to its lower-case extension.
RegionKind kind_by_extension(std::string_view name) {
  const std::string ext = lowercase_extension(name);
  for (const Entry& e : EXTENSION_KINDS) {
    if (e.extension == ext) return e.kind;
  }
  return RegionKind::Data;
}

// Exact comparison: only "msi" and "msp" get their own label, and any other extension gets the
// generic one.
std::string ole_label(std::string_view extension) {
  if (extension == "msi") return "Windows Installer package";
  if (extension == "msp") return "Windows Installer patch";
  return "OLE compound file";
}

std::string text_label(std::string_view extension) {
  // An empty extension gives "text" and a non-empty unknown one gives "text document", so the two
  // cases stay distinct.
  if (extension.empty()) return "text";
  for (const Label& row : TEXT_LABELS) {
    if (row.extension == extension) return std::string(row.label);
  }
  return "text document";
}

std::uint64_t count_text_bytes(Bytes bytes) {
  // Built once at compile time, so each byte costs one table lookup. For example, the bytes 'a',
  // 0, '\n' give 2.
  static constexpr std::array<bool, 256> is_text = text_byte_table();
  std::uint64_t n = 0;
  for (std::uint8_t b : bytes) n += is_text[b] ? 1 : 0;
  return n;
}

}  // namespace morvale::analysis
