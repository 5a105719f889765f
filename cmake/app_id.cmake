# Checks the build setting VARNEL_APP_ID. Included by the top-level
# CMakeLists.txt; also runs alone (cmake -DVARNEL_APP_ID=... -P app_id.cmake),
# as its test does.
# What GApplication and the session bus accept and desktop entries are named
# by: two or more dot-separated elements of letters, digits, "_" and "-", none
# empty or starting with a digit, 255 characters at most.
string(LENGTH "${VARNEL_APP_ID}" varnel_app_id_length)
if(NOT VARNEL_APP_ID MATCHES "^[A-Za-z_-][A-Za-z0-9_-]*(\\.[A-Za-z_-][A-Za-z0-9_-]*)+$"
   OR varnel_app_id_length GREATER 255)
  message(FATAL_ERROR "VARNEL_APP_ID \"${VARNEL_APP_ID}\" is not a reverse-domain application identifier: "
                      "two or more dot-separated elements of letters, digits, \"_\" and \"-\", none empty or "
                      "starting with a digit, at most 255 characters (for example \"app.varnel.desktop\")")
endif()
