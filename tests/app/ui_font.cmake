# The interface family on a fontconfig setup without any family that has the interface's signs.
quirelle_app_test(test_ui_font ${CMAKE_CURRENT_LIST_DIR}/ui_font_test.cpp)
