# Installing from the window: the review dialog over real files, folders, zip archives (made
# with libzip) and drops, into a temporary per-user font folder; and its widget-free texts.
quirelle_rules_test(rules_install_test ${CMAKE_CURRENT_LIST_DIR}/rules_install_test.cpp)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
quirelle_app_test(test_install_window ${CMAKE_CURRENT_LIST_DIR}/install_test.cpp
  LIBS PkgConfig::LIBZIP)
