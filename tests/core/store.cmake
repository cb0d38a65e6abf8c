# The tests also open the database file directly, to build older layouts and inspect rows.
quirelle_core_test(test_store ${CMAKE_CURRENT_LIST_DIR}/test_store.cpp LIBS quirelle-store sqlite3)
