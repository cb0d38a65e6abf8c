# The font reader over arbitrary bytes, read as a collection so every face index is tried.
quirelle_fuzzer(fuzz_faces ${CMAKE_CURRENT_LIST_DIR}/fuzz_faces.cpp LIBS quirelle-reader)
