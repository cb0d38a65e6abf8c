# The removal dialog: its widget-free texts and pruning, and the dialog in the real window
# removing real per-user font files into a temporary Trash.
quirelle_rules_test(rules_removal_test ${CMAKE_CURRENT_LIST_DIR}/rules_removal_test.cpp)
quirelle_app_test(test_removal ${CMAKE_CURRENT_LIST_DIR}/removal_test.cpp)
