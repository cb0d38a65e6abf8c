# The window on Windows, under Wine: installing for this user and removing to the Recycle Bin.
if(WIN32)
  quirelle_app_test(test_windows_window ${CMAKE_CURRENT_LIST_DIR}/windows_test.cpp)
endif()
