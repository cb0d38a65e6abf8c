# Font reader, catalog scan and glyph chart, over the fixture fonts and the installed fonts.
quirelle_core_test(test_face ${CMAKE_CURRENT_LIST_DIR}/test_face.cpp LIBS quirelle-reader)
quirelle_core_test(test_scan ${CMAKE_CURRENT_LIST_DIR}/test_scan.cpp LIBS quirelle-reader)
quirelle_core_test(test_library_folders ${CMAKE_CURRENT_LIST_DIR}/test_library_folders.cpp LIBS quirelle-reader)
quirelle_core_test(test_chart ${CMAKE_CURRENT_LIST_DIR}/test_chart.cpp LIBS quirelle-reader)
quirelle_core_test(test_shape ${CMAKE_CURRENT_LIST_DIR}/test_shape.cpp LIBS quirelle-reader)
quirelle_core_test(test_facts ${CMAKE_CURRENT_LIST_DIR}/test_facts.cpp LIBS quirelle-reader)
