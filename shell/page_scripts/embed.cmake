# Writes a C++ header holding one page script as a string constant, so the
# shell injects exactly the file that the script tests run.
# cmake -DINPUT=<file.js> -DOUTPUT=<header> -DNAME=<constant> -P embed.cmake
file(READ "${INPUT}" content)
set(delimiter "page_script")
string(FIND "${content}" ")${delimiter}\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${INPUT} contains the raw-string delimiter )${delimiter}\"")
endif()
get_filename_component(source_name "${INPUT}" NAME)
file(WRITE "${OUTPUT}.tmp"
  "#pragma once\n"
  "// Generated from shell/page_scripts/${source_name} at build time; edit that file.\n"
  "#include <string_view>\n"
  "namespace varnel::shell {\n"
  "inline constexpr std::string_view ${NAME} = R\"${delimiter}(${content})${delimiter}\";\n"
  "}  // namespace varnel::shell\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
