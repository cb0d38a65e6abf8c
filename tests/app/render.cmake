# Drawing from font files: Qt Test on the offscreen platform with real fonts; needs no
# window, so it links the drawing library alone. (Under Wine it reads the same font files,
# through Wine's Z: drive.)
add_executable(test_render ${CMAKE_CURRENT_LIST_DIR}/render_test.cpp)
set_target_properties(test_render PROPERTIES AUTOMOC ON)
target_link_libraries(test_render PRIVATE quirelle-render Qt6::Test quirelle-flags)
target_compile_definitions(test_render PRIVATE
  QUIRELLE_FIXTURE_FONTS="${QUIRELLE_FIXTURE_FONTS}"
  QUIRELLE_DEJAVU_DIR="${QUIRELLE_DEJAVU_DIR}"
  QUIRELLE_NOTO_DIR="/usr/share/fonts/truetype/noto"
  QUIRELLE_NOTO_CJK_DIR="/usr/share/fonts/opentype/noto")
add_test(NAME test_render COMMAND test_render)
set_tests_properties(test_render PROPERTIES
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=detect_leaks=0"
  TIMEOUT 300)

if(QUIRELLE_PICTURE_TOOLS)
  # The renderer against Qt's own text engine on a dozen of the machine's faces (not a test:
  # run it and look at the picture).
  add_executable(render_compare ${CMAKE_CURRENT_LIST_DIR}/render_compare.cpp)
  target_link_libraries(render_compare PRIVATE quirelle-render Qt6::Widgets quirelle-flags)
endif()
