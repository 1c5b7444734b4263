# cmake -DINPUT=file -DOUTPUT=file.cpp -DACCESSOR=name -P embed_bytes.cmake
# Writes a C++ source whose accessor returns the bytes of INPUT (declared in assets/font_bytes.hpp).
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR byte_count "${hex_length} / 2")
if(byte_count EQUAL 0)
  message(FATAL_ERROR "embed_bytes: ${INPUT} is empty; run scripts/setup again")
endif()
string(REPEAT "[0-9a-f]" 48 line_pattern)
string(REGEX REPLACE "(${line_pattern})" "\\1\n" hex "${hex}")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," hex "${hex}")
get_filename_component(name ${INPUT} NAME)
file(WRITE ${OUTPUT}
"// Generated from assets/fonts/${name} at build time; do not edit.
#include \"assets/font_bytes.hpp\"

namespace morvale::assets {

namespace {
alignas(16) const std::uint8_t data[${byte_count}] = {
${hex}
};
}  // namespace

std::span<const std::uint8_t> ${ACCESSOR}() { return data; }

}  // namespace morvale::assets
")
