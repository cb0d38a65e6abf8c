# The team store: both backends; the PostgreSQL one against a private server that a CTest
# fixture starts before and stops after (even when tests fail).
if(QUIRELLE_TEAM_STORE AND NOT WIN32)
  pkg_check_modules(LIBPQ REQUIRED IMPORTED_TARGET libpq)
  pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
  # One folder per build tree: its Unix socket path must stay short, and the server runs as
  # the postgres account, which must reach it.
  string(MD5 build_hash "${CMAKE_BINARY_DIR}")
  string(SUBSTRING "${build_hash}" 0 10 build_hash)
  set(pg_dir /tmp/quirelle-pg-${build_hash})
  set(pg_script ${PROJECT_SOURCE_DIR}/scripts/pg-test-server)
  add_test(NAME pg_server_start COMMAND bash ${pg_script} start ${pg_dir})
  add_test(NAME pg_server_stop COMMAND bash ${pg_script} clean ${pg_dir})
  set_tests_properties(pg_server_start PROPERTIES FIXTURES_SETUP pg_server)
  set_tests_properties(pg_server_stop PROPERTIES FIXTURES_CLEANUP pg_server)

  foreach(name test_team_store test_team_outbox)
    add_executable(${name} ${CMAKE_CURRENT_LIST_DIR}/${name}.cpp)
    target_link_libraries(${name} PRIVATE quirelle-teamstore PkgConfig::LIBPQ PkgConfig::SQLITE3
                          GTest::gtest GTest::gtest_main quirelle-flags)
  endforeach()
  target_compile_definitions(test_team_outbox PRIVATE QUIRELLE_PG_SERVER_SCRIPT="${pg_script}")
  gtest_discover_tests(test_team_store DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
                       PROPERTIES ENVIRONMENT "QUIRELLE_PG_SOCKET_DIR=${pg_dir}" FIXTURES_REQUIRED pg_server)
  # Stops and starts the shared server: alone.
  gtest_discover_tests(test_team_outbox DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
                       PROPERTIES ENVIRONMENT "QUIRELLE_PG_SOCKET_DIR=${pg_dir}" FIXTURES_REQUIRED pg_server
                       RUN_SERIAL TRUE)
endif()
