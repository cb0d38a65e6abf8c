# Font registry, system families, merge and rescue (fontconfig on Linux).
quirelle_core_test(test_merge ${CMAKE_CURRENT_LIST_DIR}/test_merge.cpp LIBS quirelle-registry)
quirelle_core_test(test_registry ${CMAKE_CURRENT_LIST_DIR}/test_registry.cpp LIBS quirelle-registry)
