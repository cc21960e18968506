#!/usr/bin/env bash
# The runner under which every Windows program runs: a signal sent to it ends
# the program below the wrappers around it (xvfb-run, bash -c, wine stand in
# here as bash), nothing below is left running, and the command's own status
# is passed on. Prints "N passed, N failed".
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
below="$root/scripts/run-below.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The program: a copy of sleep under a name of its own, so that it is found
# by its first argument and never confused with another sleep.
cp "$(command -v sleep)" "$work/fake_program.exe"

# name | signal | command run below | expected status | the program ended by
cases=(
  "TERM reaches the program under a shell, whose status is passed on|TERM|bash -c '$work/fake_program.exe 60; exit 7'|7|TERM"
  "INT reaches the program as Ctrl-C would|INT|bash -c '$work/fake_program.exe 60; exit 5'|5|INT"
  "two wrappers deep|TERM|bash -c 'bash -c \"$work/fake_program.exe 60; exit 3\"; exit \$?'|3|TERM"
  "a program that ignores the signal is killed after the grace period|TERM|bash -c 'trap \"\" TERM; $work/fake_program.exe 60; exit 4'|137|KILL"
  "no program of that name: every process below gets the signal|TERM|bash -c 'sleep 60; exit 9'|143|"
)

passed=0 failed=0
for row in "${cases[@]}"; do
  IFS='|' read -r name signal command expected ended <<<"$row"
  SECONDS=0
  rm -f "$work/status"
  bash "$below" fake_program.exe bash -c "$command" &
  runner=$!
  for _ in $(seq 1 50); do
    pgrep -f "^$work/fake_program.exe" >/dev/null && break
    [ -z "$ended" ] && pgrep -P "$(pgrep -P "$runner" | head -n 1)" >/dev/null && break
    sleep 0.1
  done
  sleep 0.2
  kill -"$signal" "$runner"
  wait "$runner"
  status=$?
  echo "  $name: ${SECONDS}s" >&2
  sleep 0.1
  left=$(pgrep -f "^$work/fake_program.exe" || true)
  why=""
  [ "$status" = "$expected" ] || why="status $status, expected $expected"
  [ -z "$left" ] || why="${why:+$why; }left running: $left"
  if [ -z "$why" ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED: $name: $why"
    [ -n "$left" ] && kill -KILL $left 2>/dev/null
  fi
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
