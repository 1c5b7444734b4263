#include "platform/message_text.hpp"

#include <cstdint>
#include <cstdio>

namespace morvale::platform {

namespace {

// The length of the well-formed UTF-8 sequence at the front of text (overlong forms, surrogates
// and values past U+10FFFF are ill-formed), or 0.
std::size_t well_formed_length(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const auto continuation = [&](std::size_t i) {
    return i < text.size() && (byte(i) & 0xC0) == 0x80;
  };
  const std::uint8_t lead = byte(0);
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return continuation(1) ? 2 : 0;
  if (lead >= 0xE0 && lead <= 0xEF) {
    if (!continuation(1) || !continuation(2)) return 0;
    if (lead == 0xE0 && byte(1) < 0xA0) return 0;   // overlong
    if (lead == 0xED && byte(1) >= 0xA0) return 0;  // surrogate
    return 3;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    if (!continuation(1) || !continuation(2) || !continuation(3)) return 0;
    if (lead == 0xF0 && byte(1) < 0x90) return 0;   // overlong
    if (lead == 0xF4 && byte(1) >= 0x90) return 0;  // past U+10FFFF
    return 4;
  }
  return 0;
}

// Characters that reorder or break a line on a terminal although they are no controls: the
// bidirectional embeddings, overrides and isolates (U+202A to U+202E, U+2066 to U+2069) and the
// line and paragraph separators (U+2028, U+2029). All are three bytes, E2 80 A8..AE or E2 81
// A6..A9.
bool is_layout_control(std::string_view sequence) {
  if (sequence.size() != 3 || static_cast<std::uint8_t>(sequence[0]) != 0xE2) return false;
  const auto second = static_cast<std::uint8_t>(sequence[1]);
  const auto third = static_cast<std::uint8_t>(sequence[2]);
  if (second == 0x80) return third >= 0xA8 && third <= 0xAE;
  if (second == 0x81) return third >= 0xA6 && third <= 0xA9;
  return false;
}

// The code point of a well-formed three-byte sequence.
unsigned three_byte_code_point(std::string_view sequence) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned>(sequence[i]) & 0xFFu; };
  return ((byte(0) & 0x0Fu) << 12) | ((byte(1) & 0x3Fu) << 6) | (byte(2) & 0x3Fu);
}

void append_escape(std::string& out, const char* format, unsigned value) {
  char buf[8];
  std::snprintf(buf, sizeof buf, format, value);
  out += buf;
}

}  // namespace

std::string escape_for_message(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const std::size_t n = well_formed_length(text);
    const auto lead = static_cast<std::uint8_t>(text[0]);
    if (n == 0) {
      append_escape(out, "\\x%02x", lead);
      text.remove_prefix(1);
      continue;
    }
    if (n == 1 && (lead < 0x20 || lead == 0x7F)) {
      if (lead == '\t')
        out += "\\t";
      else if (lead == '\n')
        out += "\\n";
      else if (lead == '\r')
        out += "\\r";
      else
        append_escape(out, "\\x%02x", lead);
    } else if (n == 1 && lead == '\\') {
      out += "\\\\";  // so that an escape in the text cannot pass for one of ours
    } else if (n == 2 && lead == 0xC2 && static_cast<std::uint8_t>(text[1]) < 0xA0) {
      append_escape(out, "\\u%04x", static_cast<std::uint8_t>(text[1]));  // C1 control
    } else if (n == 3 && is_layout_control(text.substr(0, 3))) {
      append_escape(out, "\\u%04x", three_byte_code_point(text.substr(0, 3)));
    } else {
      out.append(text.substr(0, n));
    }
    text.remove_prefix(n);
  }
  return out;
}

}  // namespace morvale::platform
