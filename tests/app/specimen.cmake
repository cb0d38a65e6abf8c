# The specimen and glyph chart widgets and the detail panel's specimen tools, over real
# fonts of the machine (Noto, Inter's variable face) and the fixture fonts.
quirelle_rules_test(rules_specimen_test ${CMAKE_CURRENT_LIST_DIR}/rules_specimen_test.cpp)
quirelle_app_test(test_specimen ${CMAKE_CURRENT_LIST_DIR}/specimen_test.cpp)
if(TARGET test_specimen)
  target_compile_definitions(test_specimen PRIVATE
    QUIRELLE_NOTO_DIR="/usr/share/fonts/truetype/noto"
    QUIRELLE_INTER_VARIABLE="/usr/share/fonts/truetype/inter-vf/Inter.var.ttf")
endif()
