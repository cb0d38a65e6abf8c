quirelle_core_test(test_theme ${CMAKE_CURRENT_LIST_DIR}/test_theme.cpp LIBS quirelle-theme)
