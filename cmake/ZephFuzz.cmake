# Fuzz targets are built with clang beside the main build, whatever compiler that uses.
# zeph_find_fuzz_compiler(WHAT) sets ZEPH_FUZZ_CXX in the caller to a clang++ that links
# -fsanitize=fuzzer, or to "" with a status line saying WHAT is left out.
function(zeph_find_fuzz_compiler what)
  set(ZEPH_FUZZ_CXX "" PARENT_SCOPE)
  find_program(ZEPH_CLANGXX NAMES clang++ clang++-14)
  if(NOT ZEPH_CLANGXX)
    message(STATUS "${what}: no clang++, left out")
    return()
  endif()
  set(probe ${CMAKE_CURRENT_BINARY_DIR}/probe.cpp)
  file(WRITE ${probe} "#include <cstdint>\n#include <cstddef>\nextern \"C\" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }\n")
  execute_process(COMMAND ${ZEPH_CLANGXX} -fsanitize=fuzzer ${probe} -o ${CMAKE_CURRENT_BINARY_DIR}/probe
                  RESULT_VARIABLE probe_rc OUTPUT_QUIET ERROR_QUIET)
  if(NOT probe_rc EQUAL 0)
    message(STATUS "${what}: ${ZEPH_CLANGXX} cannot link -fsanitize=fuzzer, left out")
    return()
  endif()
  set(ZEPH_FUZZ_CXX ${ZEPH_CLANGXX} PARENT_SCOPE)
endfunction()
