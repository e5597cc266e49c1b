#!/usr/bin/env bash
# Runs one command against a private Xvfb server, then stops the server. Parallel tests never
# share one: each server takes a display number of its own, confirmed through -displayfd once it
# is up (a number in use makes the server exit, and another is tried). The numbers start at 100
# so that display :0 stays free: JUCE falls back to ":0.0" when DISPLAY is unset, and a test
# program without a server of its own must not end up on another test's server, which goes away
# under it. -noreset keeps the atoms that a test interns before its first window alive between
# its connections. VORLA_XVFB_SCREEN sets the screen (default 1024x768x24) for tests that place
# two applications side by side.
set -euo pipefail
screen="${VORLA_XVFB_SCREEN:-1024x768x24}"

numberFile="$(mktemp)"
xvfb=""
trap '[ -n "$xvfb" ] && kill $xvfb 2>/dev/null; [ -n "$xvfb" ] && wait $xvfb 2>/dev/null || true; rm -f "$numberFile"' EXIT

for _ in $(seq 1 20); do
  number=$((100 + RANDOM % 5000))
  : >"$numberFile"
  Xvfb ":$number" -displayfd 3 -screen 0 "$screen" -noreset -nolisten tcp 3>"$numberFile" >/dev/null 2>&1 &
  xvfb=$!
  for _ in $(seq 1 200); do
    [ -s "$numberFile" ] && break
    kill -0 $xvfb 2>/dev/null || break
    sleep 0.05
  done
  [ -s "$numberFile" ] && break
  wait $xvfb 2>/dev/null || true
  xvfb=""
done
[ -s "$numberFile" ] || { echo "Xvfb did not start" >&2; exit 1; }

export DISPLAY=":$(head -n1 "$numberFile")"
"$@"
