# The URL parser over every web-platform-tests input (target: under 400 ns per URL).
find_package(nlohmann_json 3 REQUIRED)
varnel_benchmark(url_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/url_bench.cpp
  LIBS varnel_url nlohmann_json::nlohmann_json)
target_compile_definitions(url_bench PRIVATE VARNEL_WPT_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data/wpt")
