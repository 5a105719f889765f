# The shipped binaries name no folder of the machine that built them:
#   cmake -DFILES=<a|b|...> -DSOURCE_DIR=<dir> -DBINARY_DIR=<dir> [-DALLOWED=<text>] -P no_build_paths_test.cmake
# Reads every printable string of each file (as the strings tool would) and
# fails on any that holds the source or the build folder's absolute name.
# ALLOWED is one exact string that may stay: a test build's certificate path.
function(escape out text)
  string(REGEX REPLACE "([][+.*()^$?|\\\\])" "\\\\\\1" escaped "${text}")
  set(${out} "${escaped}" PARENT_SCOPE)
endfunction()

escape(source "${SOURCE_DIR}")
escape(binary "${BINARY_DIR}")
string(REPLACE "|" ";" files "${FILES}")
foreach(file IN LISTS files)
  if(NOT EXISTS "${file}")
    message(SEND_ERROR "${file} does not exist")
    continue()
  endif()
  file(STRINGS "${file}" found REGEX "${source}|${binary}")
  if(ALLOWED)
    list(REMOVE_ITEM found "${ALLOWED}")
  endif()
  if(found)
    list(LENGTH found count)
    list(SUBLIST found 0 5 shown)
    string(REPLACE ";" "\n  " shown "${shown}")
    message(SEND_ERROR "${file} carries ${count} build-machine path(s), such as:\n  ${shown}")
  endif()
endforeach()
