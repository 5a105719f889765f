# Start-up benchmark helpers (run by scripts/bench-startup, not by ctest): the bare
# GTK + WebKitGTK reference window, the X screen paint watcher, and where the
# program's start page lies in this build (with this build's service origin), which
# the bare window serves in the bare-start variant.
if(VARNEL_WITH_GTK)
  pkg_check_modules(VARNEL_BENCH_WEBKIT REQUIRED IMPORTED_TARGET gtk+-3.0 webkit2gtk-4.1)
  add_executable(varnel_bare_window ${CMAKE_CURRENT_LIST_DIR}/startup/bare_window.cpp)
  varnel_warnings(varnel_bare_window)
  target_link_libraries(varnel_bare_window PRIVATE PkgConfig::VARNEL_BENCH_WEBKIT)
  add_dependencies(varnel_bare_window varnel_config_start_page)  # the staged start page
  file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/start_page_dir.txt
       CONTENT "$<TARGET_PROPERTY:varnel_config,VARNEL_START_PAGE_DIR>\n")

  pkg_check_modules(VARNEL_BENCH_X11 REQUIRED IMPORTED_TARGET x11 xdamage xfixes)
  add_executable(varnel_paint_watch ${CMAKE_CURRENT_LIST_DIR}/startup/paint_watch.cpp)
  varnel_warnings(varnel_paint_watch)
  target_link_libraries(varnel_paint_watch PRIVATE PkgConfig::VARNEL_BENCH_X11)
endif()
