# The asan test preset runs the tests with ASAN_OPTIONS=intercept_tls_get_addr=0: GCC 12's leak
# checker misreads the dynamic TLS blocks of the libraries Mesa loads at run time and now and then
# crashes in its exit-time scan. It also gives LSAN_OPTIONS the suppressions of
# tests/sanitizer/lsan.supp (the browser engine's own allocations).
if(VQ_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(VQ_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "VQ_FUZZ needs clang (use the fuzz preset)")
  endif()
  # Undefined behaviour stops the harness like a crash, so the fuzzer keeps it as a finding; the
  # ignore list names the few checks left out in code of other projects.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer
                      -fsanitize-ignorelist=${PROJECT_SOURCE_DIR}/fuzz/ignorelist.txt)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
endif()
