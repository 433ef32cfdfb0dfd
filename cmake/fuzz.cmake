# The fuzz targets, built by clang with libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer (the steps themselves are built with coverage
# for the fuzzer through CMAKE_CXX_FLAGS of the fuzz preset).
include(${CMAKE_SOURCE_DIR}/cmake/fuzz_targets.cmake)
foreach(name ${KILN_FUZZ_TARGETS})
  kiln_fuzz_target(${name} fuzz_${name})
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer,address,undefined)
endforeach()
