# Pinned families and the compare view: how pins are stored, and the window side.
quirelle_rules_test(rules_compare_test ${CMAKE_CURRENT_LIST_DIR}/rules_compare_test.cpp)
quirelle_app_test(test_compare ${CMAKE_CURRENT_LIST_DIR}/compare_test.cpp)

if(QUIRELLE_PICTURE_TOOLS)
  # Screenshots of the compare view in both themes (not a test: run it and look).
  add_executable(compare_screenshots ${CMAKE_CURRENT_LIST_DIR}/compare_screenshots.cpp)
  target_link_libraries(compare_screenshots PRIVATE quirelle-window Qt6::Test quirelle-flags)
endif()
