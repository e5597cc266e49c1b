#!/usr/bin/env bash
# Runs every fuzz target for a given time each, with its seeds, dictionary, input length and
# memory limit exactly as its ctest run (fuzz.<Name>) has them, and prints the executions reached.
#
#   fuzz/run-long.sh [SECONDS] [BUILD_DIR]      defaults: 600 seconds, build
#
# The targets come from the build's ctest registrations (vorla_fuzz_test in fuzz/CMakeLists.txt),
# so a target added there is run here too; build them first (cmake --build build --target
# vorla_fuzzers). New inputs collect in $VORLA_FUZZ_CORPUS/<target> (default BUILD_DIR/fuzz/long),
# kept between runs; the checked-in seeds stay as they are. A crash input lands in that folder's
# parent as crash-<hash>; the script goes on with the next target and exits non-zero at the end.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-600}"
build="$(cd "${2:-$root/build}" && pwd)"
corpora="${VORLA_FUZZ_CORPUS:-$build/fuzz/long}"

targets="$(cd "$build" && ctest --show-only=json-v1 -L fuzz | python3 -c '
import json, sys
for test in json.load(sys.stdin)["tests"]:
    options = dict(a[2:].split("=", 1) for a in test["command"] if a.startswith("-D") and "=" in a)
    print("\x1f".join([test["name"], options["FUZZER"], options["SEEDS"], options.get("DICT", ""),
                     options["MAX_LEN"], options["RSS_MB"]]))
')"
[ -n "$targets" ] || { echo "no fuzz tests registered in $build (configured with -DVORLA_BUILD_FUZZERS=OFF?)" >&2; exit 2; }

failed=0
summary=""
while IFS=$'\x1f' read -r name fuzzer seeds dict max_len rss_mb; do
  if [ ! -x "$fuzzer" ]; then
    echo "== $name: $fuzzer is not built" >&2
    failed=1
    summary+="$(printf '%-28s %12s  %s' "$name" "-" "not built")"$'\n'
    continue
  fi

  corpus="$corpora/$(basename "$fuzzer")"
  mkdir -p "$corpus"
  log="$corpora/$(basename "$fuzzer").log"
  echo "== $name: ${seconds} s, max_len $max_len, seeds $seeds${dict:+, dict $dict}"

  status=0
  (cd "$corpora" && "$fuzzer" -max_total_time="$seconds" -max_len="$max_len" -timeout=10 -rss_limit_mb="$rss_mb" \
    -print_final_stats=1 ${dict:+"-dict=$dict"} "$corpus" "$seeds") >"$log" 2>&1 || status=$?

  executions="$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || true)"
  if [ "$status" = 0 ]; then
    result="ok"
  else
    result="FAILED (exit $status; see $log)"
    failed=1
    tail -30 "$log"
  fi
  summary+="$(printf '%-28s %12s  %s' "$name" "${executions:-?}" "$result")"$'\n'
done <<<"$targets"

echo
printf '%-28s %12s  %s\n' "target" "executions" "result"
printf '%s' "$summary"
exit $failed
