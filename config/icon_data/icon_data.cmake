# Included from config/CMakeLists.txt after varnel_config exists: compiles the
# committed icon group (icons/icon.ico) into the library as a byte array and
# links the PNG decoder the default window icon needs.
find_package(PNG REQUIRED)

set(_varnel_icon_ico ${PROJECT_SOURCE_DIR}/icons/icon.ico)
set(_varnel_icon_cpp ${CMAKE_CURRENT_BINARY_DIR}/icon_data/app_icon_group.cpp)
add_custom_command(
  OUTPUT ${_varnel_icon_cpp}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/icon_data
  COMMAND ${CMAKE_COMMAND} -DINPUT=${_varnel_icon_ico} -DOUTPUT=${_varnel_icon_cpp}
          -P ${CMAKE_CURRENT_LIST_DIR}/embed_bytes.cmake
  DEPENDS ${_varnel_icon_ico} ${CMAKE_CURRENT_LIST_DIR}/embed_bytes.cmake
  COMMENT "Embedding icons/icon.ico"
  VERBATIM)
target_sources(varnel_config PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/icon_data.h
  ${_varnel_icon_cpp})
target_link_libraries(varnel_config PRIVATE PNG::PNG)
