# find_file on the embedded start page, per path (target: 5 µs or less each).
varnel_benchmark(varnel_assets_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/assets/find_file_bench.cpp
  LIBS varnel_config)
