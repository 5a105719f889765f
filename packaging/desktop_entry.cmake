# Run when installing: writes the desktop entry with the program's installed
# path in Exec (the prefix is known only now: `cmake --install --prefix`, the
# package's /usr). Takes VARNEL_ENTRY_TEMPLATE, VARNEL_ENTRY_OUTPUT and
# VARNEL_INSTALL_BINDIR from the install code that precedes it.
set(program "${VARNEL_INSTALL_BINDIR}/varnel")
cmake_path(ABSOLUTE_PATH program BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}" NORMALIZE)
# Exec quoting (Desktop Entry Specification, "The Exec key"): the path in
# double quotes with ", `, $ and \ escaped by a backslash and % doubled; then
# the value's own escaping doubles every backslash.
string(REPLACE "\\" "\\\\" quoted "${program}")
foreach(c "\"" "`" "$")
  string(REPLACE "${c}" "\\${c}" quoted "${quoted}")
endforeach()
string(REPLACE "%" "%%" quoted "${quoted}")
string(REPLACE "\\" "\\\\" quoted "${quoted}")
set(VARNEL_PROGRAM_EXEC "\"${quoted}\"")
configure_file("${VARNEL_ENTRY_TEMPLATE}" "${VARNEL_ENTRY_OUTPUT}" @ONLY)
