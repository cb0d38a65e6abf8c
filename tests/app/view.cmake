# Tests of the window's widget-free rules (src/app/view); no window, no display.
foreach(t view_filtering_test view_list_test)
  add_executable(${t} ${CMAKE_CURRENT_LIST_DIR}/${t}.cpp)
  target_link_libraries(${t} PRIVATE quirelle-view GTest::gtest GTest::gtest_main quirelle-flags)
  gtest_discover_tests(${t} DISCOVERY_TIMEOUT 60)
endforeach()
