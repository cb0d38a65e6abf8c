# Installing from folders and zip archives (made by the tests with libzip) into temporary
# font folders with a private fontconfig setup, and the catalog's update.
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
quirelle_core_test(test_install ${CMAKE_CURRENT_LIST_DIR}/test_install.cpp
  LIBS quirelle-install quirelle-registry PkgConfig::LIBZIP)
