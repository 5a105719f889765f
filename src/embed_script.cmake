# Writes a C++ header holding one text file as a string constant.
# cmake -DINPUT=<file> -DOUTPUT=<header> -DNAME=<constant> -P embed_script.cmake
file(READ "${INPUT}" content)
set(delimiter "varnel_embedded")
string(FIND "${content}" ")${delimiter}\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${INPUT} contains the raw-string delimiter )${delimiter}\"")
endif()
get_filename_component(source_name "${INPUT}" NAME)
file(WRITE "${OUTPUT}.tmp"
  "#pragma once\n"
  "// Generated from src/${source_name} at build time; edit that file.\n"
  "#include <string_view>\n"
  "namespace varnel {\n"
  "inline constexpr std::string_view ${NAME} = R\"${delimiter}(${content})${delimiter}\";\n"
  "}  // namespace varnel\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
