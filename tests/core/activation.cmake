# Activation against a private fontconfig setup, checked through fc-list in another process.
quirelle_core_test(test_activation ${CMAKE_CURRENT_LIST_DIR}/test_activation.cpp
  LIBS quirelle-activation)
