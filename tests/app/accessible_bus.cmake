# The window over the desktop's accessibility bus (AT-SPI under Xvfb, a private D-Bus
# session), as a screen reader meets it: the font list, a family row, the specimen's text.
if(NOT WIN32 AND TARGET quirelle)
  add_test(NAME test_atspi
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/atspi-check $<TARGET_FILE:quirelle>
                   ${QUIRELLE_DEJAVU_DIR})
  set_tests_properties(test_atspi PROPERTIES TIMEOUT 300)
endif()
