quirelle_fuzzer(fuzz_cache ${CMAKE_CURRENT_LIST_DIR}/fuzz_cache.cpp LIBS quirelle-base)
