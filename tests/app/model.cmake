# The session's parts on their own: settings read once and typed, one signal per change.
quirelle_app_test(test_model ${CMAKE_CURRENT_LIST_DIR}/model_test.cpp)
