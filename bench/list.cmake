# Font list: filtering + layout over synthetic catalogs (the window's per-keystroke work).
if(TARGET quirelle-view)
  add_executable(bench_list ${CMAKE_CURRENT_LIST_DIR}/list_bench.cpp)
  target_link_libraries(bench_list PRIVATE quirelle-view benchmark::benchmark quirelle-flags)
endif()
