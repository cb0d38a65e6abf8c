# Removal against temporary font folders, a temporary Trash and a private fontconfig setup.
quirelle_core_test(test_uninstall ${CMAKE_CURRENT_LIST_DIR}/test_uninstall.cpp
  LIBS quirelle-uninstall quirelle-registry)
