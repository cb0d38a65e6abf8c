# Characters by name in the glyph box: the decision, then the sidebar showing it.
quirelle_rules_test(rules_glyph_names_test ${CMAKE_CURRENT_LIST_DIR}/rules_glyph_names_test.cpp)
quirelle_app_test(test_glyph_names ${CMAKE_CURRENT_LIST_DIR}/glyph_names_test.cpp)
