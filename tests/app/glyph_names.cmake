# Characters by name in the glyph box: the decision, then the sidebar showing it.
quirelle_view_test(view_glyph_names_test ${CMAKE_CURRENT_LIST_DIR}/view_glyph_names_test.cpp)
