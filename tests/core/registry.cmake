# Font registry, system families, merge and rescue (fontconfig on Linux).
quirelle_core_test(test_merge ${CMAKE_CURRENT_LIST_DIR}/test_merge.cpp LIBS quirelle-registry)
quirelle_core_test(test_registry ${CMAKE_CURRENT_LIST_DIR}/test_registry.cpp LIBS quirelle-registry)
# fontconfig over fixture folders named by a test configuration, and the scan's use of it.
quirelle_core_test(test_fontconfig ${CMAKE_CURRENT_LIST_DIR}/test_fontconfig.cpp
                   LIBS quirelle-reader quirelle-registry)
# The machine's real fonts (skipped when Debian's fonts are absent).
quirelle_core_test(test_real_fonts ${CMAKE_CURRENT_LIST_DIR}/test_real_fonts.cpp
                   LIBS quirelle-reader quirelle-registry)
