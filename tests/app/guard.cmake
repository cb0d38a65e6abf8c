# The one handler boundary: a failing slot, event filter or timer ends there.
quirelle_app_test(test_guard ${CMAKE_CURRENT_LIST_DIR}/guard_test.cpp)
