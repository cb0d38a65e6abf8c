# What files say about themselves in the window: the detail card's facts and copies, the
# embedding filter and mark, the duplicates filter, and the files the scan could not read.
quirelle_rules_test(test_rules_facts_text ${CMAKE_CURRENT_LIST_DIR}/rules_facts_test.cpp)
quirelle_app_test(test_facts_window ${CMAKE_CURRENT_LIST_DIR}/facts_test.cpp)
