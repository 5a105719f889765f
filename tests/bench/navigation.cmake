# The navigation policy's decisions (target: 2 µs or less each) and the
# sign-in listener's callback-to-reply latency (bounded by its 150 ms poll).
varnel_benchmark(navigation_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/navigation/navigation_bench.cpp
  LIBS varnel_app varnel_shell_fake)
