# The detail panel, notes editor and projects/licence sections: their widget-free rules and
# the window side.
quirelle_rules_test(rules_detail_test ${CMAKE_CURRENT_LIST_DIR}/rules_detail_test.cpp)
quirelle_app_test(test_detail ${CMAKE_CURRENT_LIST_DIR}/detail_test.cpp)

if(QUIRELLE_PICTURE_TOOLS)
  # Screenshots of the right card with the machine's own fonts (not a test: run it and look).
  add_executable(detail_screenshots ${CMAKE_CURRENT_LIST_DIR}/detail_screenshots.cpp)
  target_link_libraries(detail_screenshots PRIVATE quirelle-window Qt6::Test quirelle-flags)
endif()
