# One fuzz run bounded by time, from an empty scratch corpus plus the seeds:
#   cmake -DFUZZER=<binary> -DSCRATCH=<folder> -DSEEDS=<folder> [-DDICT=<file>] -DMAX_LEN=<bytes>
#         -DRSS_MB=<limit> -DSECONDS=<n> -P RunBounded.cmake
file(REMOVE_RECURSE "${SCRATCH}")
file(MAKE_DIRECTORY "${SCRATCH}")
set(dict_option "")
if(DICT)
  set(dict_option "-dict=${DICT}")
endif()
execute_process(
  COMMAND "${FUZZER}" -max_total_time=${SECONDS} -seed=1 -max_len=${MAX_LEN} -timeout=10 -rss_limit_mb=${RSS_MB}
          -malloc_limit_mb=${RSS_MB} -print_final_stats=1 ${dict_option} "${SCRATCH}" "${SEEDS}"
  WORKING_DIRECTORY "${SCRATCH}/.."
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "fuzz run failed (${result}); the crash input is in ${SCRATCH}/..")
endif()
