# The specimen and glyph chart widgets over real fonts of the machine (Noto) and the
# fixture fonts.
quirelle_app_test(test_specimen ${CMAKE_CURRENT_LIST_DIR}/specimen_test.cpp)
target_compile_definitions(test_specimen PRIVATE
  QUIRELLE_NOTO_DIR="/usr/share/fonts/truetype/noto")
