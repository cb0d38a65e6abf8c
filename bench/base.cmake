# Catalog core: glyph queries over many families; saving and loading the cache file.
find_package(nlohmann_json 3.10 REQUIRED)
add_executable(bench_base ${CMAKE_CURRENT_LIST_DIR}/base_bench.cpp)
target_link_libraries(bench_base PRIVATE quirelle-base benchmark::benchmark quirelle-flags
                      nlohmann_json::nlohmann_json)
