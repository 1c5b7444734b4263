// The dyld binding opcode streams and the export trie of a Mach-O image.
#include "detail/reader/byte_cursor.hpp"
#include "detail/exe/macho_parser.hpp"

namespace morvale::analysis::exe {

namespace {

constexpr std::uint8_t BIND_DONE = 0x00;
constexpr std::uint8_t BIND_SET_DYLIB_ORDINAL_IMM = 0x10;
constexpr std::uint8_t BIND_SET_DYLIB_ORDINAL_ULEB = 0x20;
constexpr std::uint8_t BIND_SET_DYLIB_SPECIAL_IMM = 0x30;
constexpr std::uint8_t BIND_SET_SYMBOL = 0x40;
constexpr std::uint8_t BIND_SET_TYPE = 0x50;
constexpr std::uint8_t BIND_SET_ADDEND = 0x60;
constexpr std::uint8_t BIND_SET_SEGMENT_AND_OFFSET = 0x70;
constexpr std::uint8_t BIND_ADD_ADDR = 0x80;
constexpr std::uint8_t BIND_DO_BIND = 0x90;
constexpr std::uint8_t BIND_DO_BIND_ADD_ADDR_ULEB = 0xA0;
constexpr std::uint8_t BIND_DO_BIND_ADD_ADDR_IMM_SCALED = 0xB0;
constexpr std::uint8_t BIND_DO_BIND_TIMES_SKIPPING = 0xC0;
constexpr std::uint8_t BIND_THREADED = 0xD0;
constexpr std::uint8_t BIND_THREADED_SET_TABLE_SIZE = 0x00;

// A trie deeper than this is taken as malformed; real symbol tries stay far below it.
constexpr std::size_t MAX_TRIE_DEPTH = 1024;

struct BindState {
  std::int64_t ordinal = 0;
  std::string_view symbol;
};

// Records one bind action. Ordinals 0 and below (the image itself, the main executable, a flat
// or weak lookup) name no library; an ordinal past the library list is malformed.
bool bind(const BindState& state, const MachoImage& image, std::vector<MachoImport>& out) {
  if (state.ordinal <= 0) return true;
  const auto index = static_cast<std::uint64_t>(state.ordinal);
  if (index >= image.libraries.size()) return false;
  const auto slot = static_cast<std::size_t>(index);
  out.push_back(MachoImport{state.symbol, image.libraries[slot], slot});
  return true;
}

// One opcode and its operands. False when the stream is malformed.
bool step(ByteCursor& c, std::uint8_t byte, BindState& state, const MachoImage& image,
          std::vector<MachoImport>& out) {
  const std::uint8_t op = byte & 0xF0u, imm = byte & 0x0Fu;
  switch (op) {
    case BIND_SET_DYLIB_ORDINAL_IMM: state.ordinal = imm; return true;
    case BIND_SET_DYLIB_ORDINAL_ULEB: {
      const auto v = c.uleb();
      if (!v || *v > static_cast<std::uint64_t>(INT64_MAX)) return false;
      state.ordinal = static_cast<std::int64_t>(*v);
      return true;
    }
    case BIND_SET_DYLIB_SPECIAL_IMM:
      state.ordinal = imm == 0 ? 0 : static_cast<std::int8_t>(0xF0u | imm);
      return true;
    case BIND_SET_SYMBOL: {
      const auto s = c.c_string();
      if (!s) return false;
      state.symbol = *s;
      return true;
    }
    case BIND_SET_TYPE: return true;
    case BIND_SET_ADDEND: return c.sleb().has_value();
    case BIND_SET_SEGMENT_AND_OFFSET:
    case BIND_ADD_ADDR: return c.uleb().has_value();
    case BIND_DO_BIND:
    case BIND_DO_BIND_ADD_ADDR_IMM_SCALED: return bind(state, image, out);
    case BIND_DO_BIND_ADD_ADDR_ULEB: return c.uleb().has_value() && bind(state, image, out);
    case BIND_DO_BIND_TIMES_SKIPPING:
      return c.uleb().has_value() && c.uleb().has_value() && bind(state, image, out);
    case BIND_THREADED: return imm != BIND_THREADED_SET_TABLE_SIZE || c.uleb().has_value();
    default: return false;
  }
}

// Walks one opcode stream. Every opcode consumes at least one byte, so the walk ends within
// the stream's length. In the lazy stream DONE separates entries; elsewhere it ends the stream.
bool walk_binds(const MachoImage& image, std::uint32_t offset, std::uint32_t size, bool lazy,
                std::vector<MachoImport>& out) {
  if (size == 0) return true;
  const auto stream = image.image.sub_reader(offset, size);
  if (!stream) return false;
  ByteCursor c(*stream, 0);
  BindState state;
  while (!c.at_end()) {
    const std::uint8_t byte = *c.u8();
    if ((byte & 0xF0u) == BIND_DONE) {
      if (!lazy) return true;
      continue;
    }
    if (!step(c, byte, state, image, out)) return false;
  }
  return true;
}

struct TrieNode {
  std::uint64_t offset;
  std::size_t depth;
};

}  // namespace

std::optional<std::vector<MachoImport>> macho_imports(const MachoImage& image) {
  if (!image.dyld_info) return std::nullopt;
  const DyldInfo& d = *image.dyld_info;
  std::vector<MachoImport> out;
  if (!walk_binds(image, d.bind_off, d.bind_size, false, out)) return std::nullopt;
  if (!walk_binds(image, d.lazy_bind_off, d.lazy_bind_size, true, out)) return std::nullopt;
  return out;
}

std::optional<std::uint64_t> macho_export_count(const MachoImage& image) {
  if (!image.dyld_info) return std::nullopt;
  const DyldInfo& d = *image.dyld_info;
  if (d.export_size == 0) return 0;
  const auto trie = image.image.sub_reader(d.export_off, d.export_size);
  if (!trie) return std::nullopt;
  // Each node may be reached by one edge only; marking it when first reached keeps the walk,
  // and the stack, bounded by the trie's size.
  std::vector<bool> reached(static_cast<std::size_t>(trie->size()), false);
  reached[0] = true;
  std::vector<TrieNode> stack{TrieNode{0, 0}};
  const NulIndex ends(*trie);  // edge labels may overlap: each is found without a fresh scan
  std::uint64_t terminals = 0;
  while (!stack.empty()) {
    const TrieNode node = stack.back();
    stack.pop_back();
    ByteCursor c(*trie, node.offset);
    const auto terminal = c.uleb();
    if (!terminal || !c.skip(*terminal)) return std::nullopt;
    if (*terminal != 0) ++terminals;
    const auto count = c.u8();
    if (!count) return std::nullopt;
    for (unsigned i = 0; i < *count; ++i) {
      const auto label = ends.c_string(c.position(), trie->size());
      const auto child = label && c.skip(label->size() + 1) ? c.uleb() : std::nullopt;
      if (!child || *child >= trie->size() || node.depth + 1 > MAX_TRIE_DEPTH) return std::nullopt;
      if (reached[static_cast<std::size_t>(*child)]) return std::nullopt;
      reached[static_cast<std::size_t>(*child)] = true;
      stack.push_back(TrieNode{*child, node.depth + 1});
    }
  }
  return terminals;
}

}  // namespace morvale::analysis::exe
