#!/usr/bin/env bash
# Runs COMMAND as a child and passes on the signals this script is sent, so
# that a program started through wrappers (xvfb-run, bash -c, wine) ends with
# its runner:  scripts/run-below.sh NAME COMMAND [ARGS...]
# INT, TERM and HUP go to the processes below whose first argument ends in
# NAME (the program itself, not the shells and servers around it; to every
# process below where none does); whatever is still running 5 s later is
# killed. The exit status is COMMAND's.
set -uo pipefail

if [ $# -lt 2 ]; then
  echo "usage: run-below.sh NAME COMMAND [ARGS...]" >&2
  exit 2
fi
# Started in the background of a script, this runner has INT and QUIT
# ignored, and bash can neither trap nor reset a signal ignored on entry: it
# starts again with them at their defaults.
if [ -z "${RUN_BELOW_SIGNALS_RESET:-}" ] &&
  (($(printf '%d' "0x$(awk '/^SigIgn:/ {print $2}' /proc/$$/status)") & 6)); then
  RUN_BELOW_SIGNALS_RESET=1 exec env --default-signal=INT,QUIT bash "$0" "$@"
fi
unset RUN_BELOW_SIGNALS_RESET
name=$1
shift
# A background command of a script starts with INT and QUIT ignored; the
# program is given them back, as it would have them run in the foreground.
(
  trap - INT QUIT
  exec "$@"
) &
child=$!

# The child's processes, deepest first.
descendants() {
  local pid
  for pid in $(ps -o pid= --ppid "$1" 2>/dev/null); do
    descendants "$pid"
    echo "$pid"
  done
}

named() {
  local pid argv0
  for pid in "$@"; do
    argv0=$({ tr '\0' '\n' <"/proc/$pid/cmdline"; } 2>/dev/null | head -n 1)
    [[ "${argv0,,}" == *"${name,,}" ]] && echo "$pid"
  done
}

stop() {
  local signal=$1 all targets pid
  # Listed once, before anything ends: a process whose parent ends is no
  # longer found below the child.
  all="$(descendants "$child") $child"
  targets=$(named $all)
  # Without a named program every process gets the signal, parents first:
  # a shell that saw its child end first would go on to its own exit status.
  [ -n "$targets" ] || targets=$(printf '%s\n' $all | tac)
  for pid in $targets; do kill -"$signal" "$pid" 2>/dev/null; done
  for _ in $(seq 1 50); do
    kill -0 "$child" 2>/dev/null || return 0
    sleep 0.1
  done
  for pid in $(descendants "$child") $all; do kill -KILL "$pid" 2>/dev/null; done
}
trap 'stop INT' INT
trap 'stop TERM' TERM
trap 'stop HUP' HUP

# wait returns early when a trapped signal arrives; once the command has
# ended, its own status is the one passed on.
while kill -0 "$child" 2>/dev/null; do
  wait "$child"
done
wait "$child"
