# Activation: 1,000 files of a synthetic library (bench/make-library) switched on and off.
add_executable(bench_activation ${CMAKE_CURRENT_LIST_DIR}/activation_bench.cpp)
target_link_libraries(bench_activation PRIVATE quirelle-activation benchmark::benchmark quirelle-flags)
