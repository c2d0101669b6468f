# The fuzzing build (clang, libFuzzer, ASan and UBSan): the byte rules of the
# path file, and the reading of the path GravaCaminho is given, under random
# input. A short run is a ctest test; longer runs are in docs/testing.md.
set(LAUNCHERS_FUZZ_SANITIZERS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
foreach(layer base launcher path_argument)
  target_compile_options(${layer} PRIVATE ${LAUNCHERS_FUZZ_SANITIZERS} -fsanitize=fuzzer-no-link)
endforeach()

# The scripted shell stands in for Win32, which the line reader never reaches.
add_executable(line1_fuzz tests/fuzz/line1_fuzz.cpp tests/unit/fake_shell.cpp)
target_compile_options(line1_fuzz PRIVATE ${LAUNCHERS_WARNINGS} ${LAUNCHERS_FUZZ_SANITIZERS} -fsanitize=fuzzer)
target_link_options(line1_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_libraries(line1_fuzz PRIVATE launcher)

# A fresh working corpus each time, seeded from the repository's corpus, which
# the run never writes to; a fixed seed so that a failure can be replayed.
set(LAUNCHERS_FUZZ_CORPUS ${CMAKE_SOURCE_DIR}/tests/fuzz/corpus)
add_test(NAME line1_fuzz_short
  COMMAND sh -c "rm -rf line1-work && mkdir line1-work && exec \"$0\" -seed=1 -max_total_time=10 -print_final_stats=1 line1-work \"$1\""
          $<TARGET_FILE:line1_fuzz> ${LAUNCHERS_FUZZ_CORPUS}
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
set_tests_properties(line1_fuzz_short PROPERTIES TIMEOUT 120)

# The path given to GravaCaminho, with a corpus and a short run of its own.
add_executable(path_argument_fuzz tests/fuzz/path_argument_fuzz.cpp)
target_compile_options(path_argument_fuzz PRIVATE ${LAUNCHERS_WARNINGS} ${LAUNCHERS_FUZZ_SANITIZERS} -fsanitize=fuzzer)
target_link_options(path_argument_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_libraries(path_argument_fuzz PRIVATE path_argument)
add_test(NAME path_argument_fuzz_short
  COMMAND sh -c "rm -rf path-work && mkdir path-work && exec \"$0\" -seed=1 -max_total_time=10 -print_final_stats=1 path-work \"$1\""
          $<TARGET_FILE:path_argument_fuzz> ${CMAKE_SOURCE_DIR}/tests/fuzz/path_corpus
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
set_tests_properties(path_argument_fuzz_short PROPERTIES TIMEOUT 120)
