#!/usr/bin/env bash
# Runs one command against a private Xvfb server, then stops the server. Xvfb picks a free
# display number itself (-displayfd), so parallel tests never share one. -noreset keeps the
# atoms that a test interns before its first window alive between its connections.
set -euo pipefail

numberFile="$(mktemp)"
Xvfb -displayfd 3 -screen 0 1024x768x24 -noreset -nolisten tcp 3>"$numberFile" >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; wait $xvfb 2>/dev/null || true; rm -f "$numberFile"' EXIT

for _ in $(seq 1 200); do
  [ -s "$numberFile" ] && break
  kill -0 $xvfb 2>/dev/null || { echo "Xvfb did not start" >&2; exit 1; }
  sleep 0.05
done
[ -s "$numberFile" ] || { echo "Xvfb gave no display number" >&2; exit 1; }

export DISPLAY=":$(head -n1 "$numberFile")"
"$@"
