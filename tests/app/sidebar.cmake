# The filter sidebar and live theme switching.
quirelle_rules_test(test_rules_sidebar ${CMAKE_CURRENT_LIST_DIR}/rules_sidebar_test.cpp)
quirelle_app_test(test_sidebar_theme ${CMAKE_CURRENT_LIST_DIR}/sidebar_theme_test.cpp)
