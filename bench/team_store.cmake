# The team store on a private PostgreSQL server: many clients saving and listening at once.
if(QUIRELLE_TEAM_STORE)
  pkg_check_modules(LIBPQ REQUIRED IMPORTED_TARGET libpq)
  add_executable(bench_team_store ${CMAKE_CURRENT_LIST_DIR}/team_store_bench.cpp)
  target_link_libraries(bench_team_store PRIVATE quirelle-teamstore PkgConfig::LIBPQ
                        Threads::Threads quirelle-flags)
  target_compile_definitions(bench_team_store PRIVATE
    QUIRELLE_PG_SERVER_SCRIPT="${PROJECT_SOURCE_DIR}/scripts/pg-test-server")
endif()

# The real window on a team server against the local file (bench/team-window-start runs it).
if(QUIRELLE_TEAM_STORE AND TARGET quirelle-window)
  pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
  add_executable(bench_team_window ${CMAKE_CURRENT_LIST_DIR}/team_window_bench.cpp)
  target_link_libraries(bench_team_window PRIVATE quirelle-window quirelle-teamstore
                        PkgConfig::FONTCONFIG quirelle-flags)
endif()
