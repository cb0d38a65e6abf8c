# Library folders in the window: fonts listed from folders of the user's own, browsed,
# searched, installed from, and gone with their folder.
quirelle_app_test(test_library ${CMAKE_CURRENT_LIST_DIR}/library_test.cpp)
