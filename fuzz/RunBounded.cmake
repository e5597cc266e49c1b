# One bounded fuzz run from an empty scratch corpus, so every run costs the same:
#   cmake -DFUZZER=<binary> -DSCRATCH=<folder> -DSEEDS=<folder> -DDICT=<file> -DRUNS=<n> -P RunBounded.cmake
file(REMOVE_RECURSE "${SCRATCH}")
file(MAKE_DIRECTORY "${SCRATCH}")
execute_process(
  COMMAND "${FUZZER}" -runs=${RUNS} -seed=1 -max_len=512 -timeout=10 "-dict=${DICT}" "${SCRATCH}" "${SEEDS}"
  WORKING_DIRECTORY "${SCRATCH}/.."
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "fuzz run failed (${result}); the crash input is in ${SCRATCH}/..")
endif()
