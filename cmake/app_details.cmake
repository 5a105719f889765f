# The program's details as config/app_context.h states them (PRODUCT_NAME,
# APP_VERSION, AUTHORS, PACKAGE_NAME), read once so the installed files and the
# package say what the program says. Sets VARNEL_<NAME> for each.
set(varnel_app_context_header ${PROJECT_SOURCE_DIR}/config/app_context.h)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${varnel_app_context_header})
file(READ ${varnel_app_context_header} varnel_app_context_text)
foreach(name PRODUCT_NAME APP_VERSION AUTHORS PACKAGE_NAME)
  if(NOT varnel_app_context_text MATCHES "std::string_view ${name} = \"([^\"]*)\";")
    message(FATAL_ERROR "config/app_context.h: no text constant ${name}")
  endif()
  set(VARNEL_${name} "${CMAKE_MATCH_1}")
endforeach()
if(NOT VARNEL_APP_VERSION STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "APP_VERSION in config/app_context.h (${VARNEL_APP_VERSION}) differs from the project "
                      "version (${PROJECT_VERSION}): change both together")
endif()
