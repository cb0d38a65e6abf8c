# Activation from the window: a family from the detail card, a library folder's "Activate
# all", the status line, the "Active only" filter, kept over a restart; what another program
# (fc-list) sees.
quirelle_rules_test(test_rules_activation ${CMAKE_CURRENT_LIST_DIR}/rules_activation_test.cpp)
quirelle_app_test(test_activation_window ${CMAKE_CURRENT_LIST_DIR}/activation_test.cpp)
