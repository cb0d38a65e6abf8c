# Drawing list lines from a 20,000-family synthetic library (bench/make-library), cold and
# warm face cache, and a scroll through 1,000 rows.
if(TARGET quirelle-render)
  add_executable(bench_render ${CMAKE_CURRENT_LIST_DIR}/render_bench.cpp)
  target_link_libraries(bench_render PRIVATE quirelle-render benchmark::benchmark quirelle-flags)
  target_compile_definitions(bench_render PRIVATE
    QUIRELLE_MAKE_LIBRARY="${CMAKE_CURRENT_LIST_DIR}/make-library")
endif()
