# Font list: filtering + layout over synthetic catalogs (the window's per-keystroke work).
if(TARGET quirelle-rules)
  add_executable(bench_list ${CMAKE_CURRENT_LIST_DIR}/list_bench.cpp)
  target_link_libraries(bench_list PRIVATE quirelle-rules benchmark::benchmark quirelle-flags)
endif()

# Painting one screen of the list with a warm font cache (offscreen window, real fonts).
if(TARGET quirelle-window)
  add_executable(bench_list_paint ${CMAKE_CURRENT_LIST_DIR}/list_paint_bench.cpp)
  target_link_libraries(bench_list_paint PRIVATE quirelle-window benchmark::benchmark quirelle-flags)
endif()
