# check_access on the program's table, per command call (target: 1 µs or less each).
varnel_benchmark(varnel_access_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/access/check_access_bench.cpp
  LIBS varnel_config varnel_shell_access)
