# quirelle-inspect: prints what the scan reads from font files, one JSON object per line.
add_executable(quirelle-inspect ${CMAKE_CURRENT_LIST_DIR}/inspect.cpp)
target_link_libraries(quirelle-inspect PRIVATE quirelle-reader quirelle-flags)
