# Library folders: reading a synthetic library (bench/make-library) and checking its cache.
add_executable(bench_library ${CMAKE_CURRENT_LIST_DIR}/library_bench.cpp)
target_link_libraries(bench_library PRIVATE quirelle-reader benchmark::benchmark quirelle-flags)
