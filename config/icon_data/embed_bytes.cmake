# cmake -DINPUT=<file> -DOUTPUT=<file.cpp> -P embed_bytes.cmake
# Writes a C++ source that defines varnel::config::app_icon_group() over the
# bytes of INPUT, so the executable carries the icon group as constant data.
if(NOT DEFINED INPUT OR NOT DEFINED OUTPUT)
  message(FATAL_ERROR "embed_bytes.cmake needs INPUT and OUTPUT")
endif()
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
if(hex_length EQUAL 0)
  message(FATAL_ERROR "embed_bytes.cmake: ${INPUT} is empty")
endif()
# Two hex digits per byte, sixteen bytes per line.
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# (CMake regular expressions have no {n} repetition.)
string(REPEAT "0x..," 16 sixteen)
string(REGEX REPLACE "(${sixteen})" "\\1\n  " bytes "${bytes}")
get_filename_component(input_name "${INPUT}" NAME)
math(EXPR byte_count "${hex_length} / 2")
file(WRITE "${OUTPUT}.tmp"
"// Generated from ${input_name} by config/icon_data/embed_bytes.cmake; do not edit.
#include \"config/icon_data/icon_data.h\"

namespace varnel::config {
namespace {
constexpr std::uint8_t kIconGroup[${byte_count}] = {
  ${bytes}
};
}  // namespace

std::span<std::uint8_t const> app_icon_group() { return kIconGroup; }

}  // namespace varnel::config
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
