# Two windows on one team server: the private test server of tests/core/team_store.cmake's
# fixture (the same folder, named from the build tree).
if(QUIRELLE_TEAM_STORE AND NOT WIN32)
  pkg_check_modules(LIBPQ REQUIRED IMPORTED_TARGET libpq)
  string(MD5 build_hash "${CMAKE_BINARY_DIR}")
  string(SUBSTRING "${build_hash}" 0 10 build_hash)
  quirelle_app_test(test_team_store_window ${CMAKE_CURRENT_LIST_DIR}/team_store_test.cpp
                    LIBS PkgConfig::LIBPQ)
  set_property(TEST test_team_store_window APPEND PROPERTY
               ENVIRONMENT "QUIRELLE_PG_SOCKET_DIR=/tmp/quirelle-pg-${build_hash}")
  target_compile_definitions(test_team_store_window PRIVATE
    QUIRELLE_PG_SERVER_SCRIPT="${PROJECT_SOURCE_DIR}/scripts/pg-test-server")
  # Stops and starts the shared server: alone.
  set_tests_properties(test_team_store_window PROPERTIES FIXTURES_REQUIRED pg_server RUN_SERIAL TRUE)
endif()
