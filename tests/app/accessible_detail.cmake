# The detail card and the compare view through Qt's accessibility interfaces: specimen,
# waterfall, glyph chart, feature check boxes, axis sliders, chips and pins.
quirelle_app_test(test_accessible_detail ${CMAKE_CURRENT_LIST_DIR}/accessible_detail_test.cpp)
