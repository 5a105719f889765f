# The Windows build's tests of config/: the default window icon loaded by the
# system from the program's own resources, and the resources as the linker
# filed them in the executable. They run under wine.
enable_language(RC)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(varnel_icons ${PROJECT_SOURCE_DIR}/icons)

# The product's resource script, linked into the test program so that the
# icon group is in the test's own module. The script names icon.ico and
# varnel.manifest by file name: windres looks in icons/.
set_source_files_properties(${VARNEL_WINDOWS_RESOURCES} PROPERTIES
  OBJECT_DEPENDS "${varnel_icons}/icon.ico;${varnel_icons}/varnel.manifest")
varnel_unit_test(config_icon_win32_test
  SOURCES default_icon_win32_test.cpp ${VARNEL_WINDOWS_RESOURCES}
  LIBS varnel_config_icon gdi32 user32)
target_include_directories(config_icon_win32_test PRIVATE ${varnel_icons})

# The resource directory of that program, read back with pefile. Debian's
# python3-pefile serves the system's interpreter: take the first python3 on
# the path that can import it.
function(varnel_has_pefile result candidate)
  execute_process(COMMAND ${candidate} -c "import pefile" RESULT_VARIABLE code OUTPUT_QUIET ERROR_QUIET)
  if(NOT code EQUAL 0)
    set(${result} FALSE PARENT_SCOPE)
  endif()
endfunction()
find_program(VARNEL_PYTHON_PEFILE NAMES python3 VALIDATOR varnel_has_pefile REQUIRED)
add_test(NAME config_executable_resources
  COMMAND ${VARNEL_PYTHON_PEFILE} -B ${CMAKE_CURRENT_SOURCE_DIR}/executable_resources_test.py
    $<TARGET_FILE:config_icon_win32_test> ${varnel_icons}
    ${VARNEL_PRODUCT_NAME} ${VARNEL_AUTHORS} ${VARNEL_APP_VERSION})
set_tests_properties(config_executable_resources PROPERTIES LABELS unit)

# Programs whose icon group 32512 is a fixture icon (make_fixture_icons.py):
# a monochrome and a broken one leave no icon, with the load's error, and
# print nothing; one without alpha takes its alpha from the mask.
set(varnel_fixture_dir ${CMAKE_CURRENT_BINARY_DIR}/fixture_icons)
set(varnel_fixtures monochrome broken no_alpha)
set(varnel_fixture_icons ${varnel_fixtures})
list(TRANSFORM varnel_fixture_icons PREPEND ${varnel_fixture_dir}/)
list(TRANSFORM varnel_fixture_icons APPEND .ico)
add_custom_command(OUTPUT ${varnel_fixture_icons}
  COMMAND Python3::Interpreter -B ${CMAKE_CURRENT_SOURCE_DIR}/make_fixture_icons.py ${varnel_fixture_dir}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/make_fixture_icons.py
  COMMENT "Writing the fixture icons"
  VERBATIM)
add_custom_target(config_fixture_icons DEPENDS ${varnel_fixture_icons})
set(monochrome_error "monochrome icons are not supported")
set(broken_error "LoadImageW failed")
string(REPLACE ";" "|" varnel_emulator "${CMAKE_CROSSCOMPILING_EMULATOR}")
foreach(fixture IN LISTS varnel_fixtures)
  set(rc ${varnel_fixture_dir}/${fixture}.rc)
  file(CONFIGURE OUTPUT ${rc} CONTENT "32512 ICON \"${fixture}.ico\"\n")
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS ${varnel_fixture_dir}/${fixture}.ico)
  add_executable(config_icon_fixture_${fixture} icon_fixture_main.cpp ${rc})
  varnel_warnings(config_icon_fixture_${fixture})
  target_link_libraries(config_icon_fixture_${fixture} PRIVATE varnel_config_icon)
  target_include_directories(config_icon_fixture_${fixture} PRIVATE ${varnel_fixture_dir})
  add_dependencies(config_icon_fixture_${fixture} config_fixture_icons)
  if(DEFINED ${fixture}_error)
    target_compile_definitions(config_icon_fixture_${fixture} PRIVATE "VARNEL_EXPECTED_ERROR=\"${${fixture}_error}\"")
  endif()
  add_test(NAME config_icon_fixture_${fixture}
    COMMAND ${CMAKE_COMMAND} -DEMULATOR=${varnel_emulator}
      -DPROGRAM=$<TARGET_FILE:config_icon_fixture_${fixture}> -P ${CMAKE_CURRENT_SOURCE_DIR}/run_silent.cmake)
  set_tests_properties(config_icon_fixture_${fixture} PROPERTIES LABELS unit)
endforeach()
