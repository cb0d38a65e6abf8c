# Catalog core: ranges, licence, classification, coverage, cache file, data folder.
quirelle_core_test(test_ranges ${CMAKE_CURRENT_LIST_DIR}/test_ranges.cpp LIBS quirelle-base)
quirelle_core_test(test_classify ${CMAKE_CURRENT_LIST_DIR}/test_classify.cpp LIBS quirelle-base)
quirelle_core_test(test_license ${CMAKE_CURRENT_LIST_DIR}/test_license.cpp LIBS quirelle-base)
quirelle_core_test(test_coverage ${CMAKE_CURRENT_LIST_DIR}/test_coverage.cpp LIBS quirelle-base)
quirelle_core_test(test_cache ${CMAKE_CURRENT_LIST_DIR}/test_cache.cpp LIBS quirelle-base)
quirelle_core_test(test_text ${CMAKE_CURRENT_LIST_DIR}/test_text.cpp LIBS quirelle-base)
quirelle_core_test(test_walk ${CMAKE_CURRENT_LIST_DIR}/test_walk.cpp LIBS quirelle-base)
quirelle_core_test(test_charnames ${CMAKE_CURRENT_LIST_DIR}/test_charnames.cpp LIBS quirelle-base)
