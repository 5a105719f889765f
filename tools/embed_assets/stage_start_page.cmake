# Copies the start page's files from SOURCE_DIR to OUTPUT_DIR. start.js spells
# the service origin twice (its first comment line and the fallback address);
# the repository's copy holds the default origin, and the copy gets ORIGIN.
#   cmake -DSOURCE_DIR=<dir> -DOUTPUT_DIR=<dir> -DFILES=<a|b|...> -DORIGIN=<text> -P stage_start_page.cmake
set(default_origin "https://varnel.app")
set(origin_file "start.js")
set(origin_count 2)

string(REPLACE "|" ";" files "${FILES}")
file(MAKE_DIRECTORY ${OUTPUT_DIR})
foreach(name IN LISTS files)
  if(name STREQUAL origin_file)
    file(READ ${SOURCE_DIR}/${name} content)
    string(REPLACE "${default_origin}" "" without "${content}")
    string(LENGTH "${content}" with_length)
    string(LENGTH "${without}" without_length)
    string(LENGTH "${default_origin}" origin_length)
    math(EXPR found "(${with_length} - ${without_length}) / ${origin_length}")
    if(NOT found EQUAL origin_count)
      message(FATAL_ERROR "${SOURCE_DIR}/${name} spells the default origin ${default_origin} "
                          "${found} times; expected ${origin_count}")
    endif()
    string(REPLACE "${default_origin}" "${ORIGIN}" content "${content}")
    file(WRITE ${OUTPUT_DIR}/${name}.tmp "${content}")
    file(RENAME ${OUTPUT_DIR}/${name}.tmp ${OUTPUT_DIR}/${name})
  else()
    file(COPY_FILE ${SOURCE_DIR}/${name} ${OUTPUT_DIR}/${name})
    file(TOUCH_NOCREATE ${OUTPUT_DIR}/${name})  # newer than this script, as the build expects
  endif()
endforeach()
