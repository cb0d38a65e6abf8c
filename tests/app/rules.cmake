# The font list: its widget-free rules (filtering, layout, scroll arithmetic) and the window side.
quirelle_rules_test(rules_filtering_test ${CMAKE_CURRENT_LIST_DIR}/rules_filtering_test.cpp)
quirelle_rules_test(rules_list_test ${CMAKE_CURRENT_LIST_DIR}/rules_list_test.cpp)
quirelle_app_test(test_font_list ${CMAKE_CURRENT_LIST_DIR}/font_list_test.cpp)

if(QUIRELLE_PICTURE_TOOLS)
  # Screenshots of the list with the machine's own fonts (not a test: run it and look).
  add_executable(list_screenshots ${CMAKE_CURRENT_LIST_DIR}/list_screenshots.cpp)
  target_link_libraries(list_screenshots PRIVATE quirelle-window Qt6::Test quirelle-flags)
endif()
