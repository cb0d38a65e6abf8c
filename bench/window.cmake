# The real window started offscreen on a library (bench/window-start runs it warm and cold).
if(TARGET quirelle-window)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  add_executable(bench_window ${CMAKE_CURRENT_LIST_DIR}/window_bench.cpp)
  target_link_libraries(bench_window PRIVATE quirelle-window Qt6::Test quirelle-flags)
endif()
