# The URL parser's fuzz target: parse with no base and with fixed bases,
# serialise, parse the href again and require the same href.
find_package(ICU REQUIRED COMPONENTS uc)
find_package(nlohmann_json 3 REQUIRED)

varnel_fuzz_target(url_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/url_fuzz.cpp COMPILED_IN varnel_url
  LIBS varnel_base ICU::uc SECONDS 60)

# The seed corpus: every input of the web-platform-tests URL data, written into
# the target's corpus folder before the fuzz test runs.
add_executable(url_fuzz_seed ${CMAKE_CURRENT_LIST_DIR}/url_fuzz_seed.cpp)
varnel_warnings(url_fuzz_seed)
target_link_libraries(url_fuzz_seed PRIVATE nlohmann_json::nlohmann_json)
add_test(NAME url_fuzz_seed
  COMMAND url_fuzz_seed ${PROJECT_SOURCE_DIR}/tests/data/wpt ${CMAKE_CURRENT_BINARY_DIR}/url_fuzz-corpus)
set_tests_properties(url_fuzz_seed PROPERTIES LABELS fuzz FIXTURES_SETUP url_fuzz_corpus)
set_tests_properties(url_fuzz PROPERTIES FIXTURES_REQUIRED url_fuzz_corpus)
