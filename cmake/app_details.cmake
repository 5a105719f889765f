# The program's details, so the installed files and the package say what the
# program says. Sets VARNEL_<NAME> for PRODUCT_NAME, AUTHORS and PACKAGE_NAME,
# read from config/app_context.h, and VARNEL_APP_VERSION, the project's version,
# from which config/app_version_text.h, the page script's version and the
# Windows resources are generated.
set(varnel_app_context_header ${PROJECT_SOURCE_DIR}/config/app_context.h)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${varnel_app_context_header})
file(READ ${varnel_app_context_header} varnel_app_context_text)
foreach(name PRODUCT_NAME AUTHORS PACKAGE_NAME)
  if(NOT varnel_app_context_text MATCHES "std::string_view ${name} = \"([^\"]*)\";")
    message(FATAL_ERROR "config/app_context.h: no text constant ${name}")
  endif()
  set(VARNEL_${name} "${CMAKE_MATCH_1}")
endforeach()

# The program parses its version as a semantic version, and the Windows
# version record holds each part in 16 bits: three parts, no leading zeros,
# none above 65535.
set(VARNEL_APP_VERSION "${PROJECT_VERSION}")
if(NOT VARNEL_APP_VERSION MATCHES "^(0|[1-9][0-9]*)\\.(0|[1-9][0-9]*)\\.(0|[1-9][0-9]*)$")
  message(FATAL_ERROR "The project version (${PROJECT_VERSION}) is not MAJOR.MINOR.PATCH without leading zeros")
endif()
set(VARNEL_APP_VERSION_MAJOR ${CMAKE_MATCH_1})
set(VARNEL_APP_VERSION_MINOR ${CMAKE_MATCH_2})
set(VARNEL_APP_VERSION_PATCH ${CMAKE_MATCH_3})
foreach(part MAJOR MINOR PATCH)
  if(VARNEL_APP_VERSION_${part} GREATER 65535)
    message(FATAL_ERROR "The project version (${PROJECT_VERSION}) has a part above 65535")
  endif()
endforeach()

# The executable's Windows resources (icons/varnel.rc.in) with the program's
# name, authors and version filled in. The script names the icon and the
# manifest by file name alone: compile it with icons/ on the include path.
set(VARNEL_WINDOWS_RESOURCES ${PROJECT_BINARY_DIR}/icons/varnel.rc)
configure_file(${PROJECT_SOURCE_DIR}/icons/varnel.rc.in ${VARNEL_WINDOWS_RESOURCES} @ONLY)
