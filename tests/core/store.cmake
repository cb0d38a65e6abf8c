# The tests also open the database file directly, to build older layouts and inspect rows.
pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
quirelle_core_test(test_store ${CMAKE_CURRENT_LIST_DIR}/test_store.cpp
  LIBS quirelle-store PkgConfig::SQLITE3)
