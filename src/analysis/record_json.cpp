/*
 * Serialises an Analysis, or an error message, into one JSON text through a small streaming
 * writer. The writer tracks only whether the next value is the first in its container or follows a
 * key, so callers must pair every begin with an end and put each key directly before its value.
 * analysis_json writes the top-level fields in a fixed order and hands nested parts to helpers.
 * write_features, write_regions and write_samples write a bare value whose key the caller has
 * already written, while write_lists writes its own keys into the enclosing object.
 */
#include "analysis/record_json.hpp"

#include <charconv>
#include <cstdio>
#include <optional>
#include <span>

#include "analysis/record.hpp"
#include "analysis/analysis.hpp"
#include "detail/formats/structure.hpp"
#include "fmath/fmath.hpp"
#include "platform/unicode.hpp"

namespace morvale::analysis {

namespace {

// A minimal JSON writer: keys in the order written, floats as the shortest round-trip text.
class Json {
 public:
  void begin_object() { open('{'); }
  void end_object() { close('}'); }
  void begin_array() { open('['); }
  void end_array() { close(']'); }

  // Returns the writer so the value can follow in one expression; the value's separate() then sees
  // after_key_ and adds no comma.
  Json& key(std::string_view k) {
    separate();
    quote(k);
    out_ += ": ";
    after_key_ = true;
    return *this;
  }

  // Text is sanitised to well-formed UTF-8 before escaping, so bytes of 0x80 and up pass through
  // quote unchanged.
  void string(std::string_view s) {
    separate();
    quote(platform::unicode::sanitise_utf8(s));
  }
  void optional_string(const std::optional<std::string>& s) {
    if (s)
      string(*s);
    else
      null();
  }
  void number(std::uint64_t v) {
    separate();
    out_ += std::to_string(v);
  }
  void optional_number(const std::optional<std::uint64_t>& v) {
    if (v)
      number(*v);
    else
      null();
  }
  // 32-bit floats arrive widened exactly; the text reads back as the same 64-bit value.
  void real(double v) {
    separate();
    // JSON has no NaN or infinity, so those values become null.
    if (!fmath::is_finite(v)) {
      out_ += "null";
      return;
    }
    char buf[64];
    // to_chars with no format or precision gives the shortest text that reads back as the same
    // double.
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out_.append(buf, r.ptr);
  }
  void null() {
    separate();
    out_ += "null";
  }

  const std::string& text() const { return out_; }

 private:
  void open(char c) {
    separate();
    out_ += c;
    fresh_ = true;
  }
  // Closing adds no separator, and clearing fresh_ makes the next sibling get a comma.
  void close(char c) {
    out_ += c;
    fresh_ = false;
  }
  void separate() {
    if (after_key_) {
      after_key_ = false;
      return;
    }
    // No comma goes after an opening bracket (fresh_) or before the very first value of the text.
    if (!fresh_ && !out_.empty()) out_ += ", ";
    fresh_ = false;
  }
  void quote(std::string_view s) {
    out_ += '"';
    for (char ch : s) {
      const auto c = static_cast<unsigned char>(ch);
      switch (c) {
        case '"': out_ += "\\\""; break;
        case '\\': out_ += "\\\\"; break;
        case '\n': out_ += "\\n"; break;
        case '\r': out_ += "\\r"; break;
        case '\t': out_ += "\\t"; break;
        default:
          if (c < 0x20 || c == 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out_ += buf;
          } else {
            out_ += ch;
          }
      }
    }
    out_ += '"';
  }

  std::string out_;
  // fresh_ marks an opened container with nothing in it yet; after_key_ marks a key awaiting its
  // value.
  bool fresh_ = true;
  bool after_key_ = false;
};

std::string hex_seed(std::uint64_t v) {
  // Sixteen digits plus the terminator; %016llx zero-pads, so 255 prints as 00000000000000ff.
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
  return buf;
}

std::string hex_of(std::span<const std::uint8_t> bytes) {
  std::string out;
  hex_string(bytes, out);
  return out;
}

void write_features(Json& j, const Analysis& a) {
  j.begin_object();
  j.key("mean_entropy").real(a.mean_entropy);
  j.key("entropy_spread").real(a.entropy_spread);
  j.key("code_ratio").real(a.code_ratio);
  j.key("printable_ratio").real(a.printable_ratio);
  j.key("zero_ratio").real(a.zero_ratio);
  j.key("high_ratio").real(a.high_ratio);
  j.key("repeat_ratio").real(a.repeat_ratio);
  j.key("region_score").real(a.region_score);
  j.key("size_score").real(a.size_score);
  j.key("import_score").real(a.import_score);
  j.key("string_score").real(a.string_score);
  j.end_object();
}

std::string kind_name(RegionKind kind) {
  static constexpr std::string_view names[] = {
      "Header",  "Code",      "ReadOnly",   "Data",     "Resources", "Relocations", "Debug",
      "Overlay", "Signature", "Compressed", "TextData", "Padding",   "BinaryData"};
  const auto i = static_cast<std::size_t>(kind);
  // Values beyond the table, which the enum does not define, print as their number.
  return i < std::size(names) ? std::string(names[i]) : std::to_string(i);
}

void write_regions(Json& j, const Analysis& a) {
  j.begin_array();
  for (const Region& r : a.regions) {
    j.begin_object();
    j.key("name").string(r.name);
    j.key("offset").number(r.offset);
    j.key("size").number(r.size);
    j.key("kind").string(kind_name(r.kind));
    j.key("entropy").real(r.entropy);
    j.key("zero_ratio").real(r.zero_ratio);
    j.key("printable_ratio").real(r.printable_ratio);
    j.key("high_ratio").real(r.high_ratio);
    j.end_object();
  }
  j.end_array();
}

void write_lists(Json& j, const Analysis& a) {
  // Unlike the other helpers, this writes keys itself, straight into the object analysis_json has
  // open.
  j.key("libraries").begin_array();
  for (const Library& l : a.libraries) {
    j.begin_object();
    j.key("name").string(l.name);
    j.key("count").number(l.count);
    j.end_object();
  }
  j.end_array();
  j.key("export_count").number(a.export_count);
  j.key("entry_offset").optional_number(a.entry_offset);
  j.key("import_table_offset").optional_number(a.import_table_offset);
  j.key("product").optional_string(a.product);
  j.key("company").optional_string(a.company);
  j.key("version").optional_string(a.version);
  j.key("string_count").number(a.string_count);
  j.key("strings").begin_array();
  for (const ExtractedString& s : a.strings) {
    j.begin_object();
    j.key("text").string(s.text);
    j.key("offset").number(s.offset);
    j.end_object();
  }
  j.end_array();
  j.key("repeats").begin_array();
  for (const Repeat& r : a.repeats) {
    j.begin_object();
    j.key("source").number(r.source);
    j.key("target").number(r.target);
    j.key("len").number(r.len);
    j.end_object();
  }
  j.end_array();
}

void write_samples(Json& j, const Analysis& a) {
  j.begin_array();
  for (const WindowSample& s : a.samples) {
    j.begin_object();
    j.key("entropy").real(s.entropy);
    j.key("zero_ratio").real(s.zero_ratio);
    j.key("printable_ratio").real(s.printable_ratio);
    j.key("high_ratio").real(s.high_ratio);
    j.key("mean_byte").real(s.mean_byte);
    j.key("angle").real(s.angle);
    j.key("coherence").real(s.coherence);
    j.key("region").number(s.region);
    j.end_object();
  }
  j.end_array();
}

}  // namespace

std::string analysis_json(const Analysis& a) {
  Json j;
  j.begin_object();
  j.key("name").string(a.name);
  j.key("kind_label").string(a.kind_label);
  j.key("arch_label").string(a.arch_label);
  j.key("family").string(family_name(a.family));
  j.key("size").number(a.size);
  j.key("sha256").string(hex_of(a.sha256));
  j.key("identity_seed").string(hex_seed(a.identity_seed));
  j.key("data_seed").string(hex_seed(a.data_seed));
  j.key("window_size").real(a.window_size);
  // The key is written alone; write_features then opens the value object.
  j.key("features");
  write_features(j, a);
  j.key("histogram").begin_array();
  // All 256 byte counts, in byte order.
  for (std::uint64_t c : a.histogram) j.number(c);
  j.end_array();
  j.key("regions");
  write_regions(j, a);
  write_lists(j, a);
  j.key("samples");
  write_samples(j, a);
  // Byte fields are written as lower-case hex strings, two digits per byte.
  j.key("head_bytes").string(hex_of(a.head_bytes));
  j.key("entry_bytes").string(hex_of(a.entry_bytes));
  j.end_object();
  return j.text();
}

// Uses the same writer, so the message is sanitised and escaped like any other string.
std::string error_json(std::string_view message) {
  Json j;
  j.begin_object();
  j.key("error").string(message);
  j.end_object();
  return j.text();
}

}  // namespace morvale::analysis
