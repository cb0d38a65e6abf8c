# Font reader: one face's records against the outline measures a face without a category gets.
add_executable(bench_reader ${CMAKE_CURRENT_LIST_DIR}/reader_bench.cpp)
target_link_libraries(bench_reader PRIVATE quirelle-reader benchmark::benchmark quirelle-flags)
