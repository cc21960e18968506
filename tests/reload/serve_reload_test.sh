#!/usr/bin/env bash
# The real program: serve runs a dial module from a folder of the test's own;
# the module's file is written over by a rebuilt one (which the Windows build
# must allow while the module runs), and the page's state and the dial's
# value show the new module within seconds; a half-written file is refused
# with the reason in /state and the last good module runs on; a hundred
# reloads leave the program's mapped memory, open files and threads as they
# were.
# Usage: serve_reload_test.sh RUNNER HOST DIAL_MODULE REBUILT_DIAL [HOST_ARGS...]
# A .so dial (the native build) is served as the panel's own module; a .gau
# one runs beside ours.
set -uo pipefail
runner="$1" host="$2" dial="$3" rebuilt="$4"
shift 4
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/serve_harness.sh"

suffix="${dial##*.}"
file="$work/Other_Gauges.$suffix"
put() {
  cp "$1" "$file.writing" && mv -f "$file.writing" "$file"
}
put "$dial"
cat >"$work/panel.cfg" <<'EOF'
[Window00]
size_mm=100,100
visible=1
ident=MAIN_PANEL
gauge00=Other_Gauges!Fuel_Dial, 0, 0, 64, 64
EOF
if [ "$suffix" = so ]; then
  ref=Fuel_Dial
  set -- --module "$file" "$@"
else
  ref='Other_Gauges!Fuel_Dial'
fi

"$runner" "$host" serve --panel "$work/panel.cfg" --port 0 "$@" \
  >"$work/out" 2>"$work/err" &
server=$!
for _ in $(seq 1 300); do
  grep -q '^serving ' "$work/out" && break
  if ! kill -0 "$server" 2>/dev/null; then
    if grep -h '^SKIPPED: ' "$work/out" "$work/err"; then exit 77; fi
    fail "the server ended before serving"
  fi
  sleep 0.1
done
[[ "$(head -n 1 "$work/out")" =~ ^serving\ http://127\.0\.0\.1:([0-9]+)/$ ]] ||
  fail "first line is '$(head -n 1 "$work/out")'"
url="http://127.0.0.1:${BASH_REMATCH[1]}"

# After a frame: a gauge just installed shows nothing before its first.
dial_value() {
  curl -s --max-time 10 -X POST --data "frames 1" "$url/command" >/dev/null
  curl -s --max-time 10 -X POST --data "show $ref 2" "$url/command" |
    grep -o 'value=[0-9.]*' | head -n 1
}
# Waits up to 20 s for /state to hold TEXT.
wait_state() {
  local state
  for _ in $(seq 1 200); do
    state=$(curl -s --max-time 10 "$url/state")
    [[ "$state" == *"$1"* ]] && return 0
    sleep 0.1
  done
  fail "/state never held '$1': ${state:0:400}"
}

[ "$(dial_value)" = value=42.000 ] || fail "the dial shows $(dial_value) at start"
put "$rebuilt"
wait_state '"module_reloads":1,'
[ "$(dial_value)" = value=58.000 ] || fail "the rebuilt dial shows $(dial_value)"
transcript=$(curl -s --max-time 10 "$url/transcript")
[[ "$transcript" == *'> module Other_Gauges reloaded (1 gauges)'* ]] ||
  fail "no reload in the transcript: ${transcript:0:600}"

head -c 3000 "$dial" >"$file.writing" && mv -f "$file.writing" "$file"
wait_state '"module_errors":["cannot load module'
[ "$(dial_value)" = value=58.000 ] ||
  fail "after a half-written file the dial shows $(dial_value)"

# A hundred reloads more: the program (the process, below any runner, that
# holds the most mappings among those started on this panel) keeps as many
# open files and threads, and maps about as much, as after the first.
program=""
most=0
for cmdline in /proc/[0-9]*/cmdline; do
  pid=${cmdline#/proc/}
  pid=${pid%/cmdline}
  tr '\0' ' ' <"$cmdline" 2>/dev/null | grep -qF "$work/panel.cfg" || continue
  lines=$(wc -l <"/proc/$pid/maps" 2>/dev/null || echo 0)
  if [ "$lines" -gt "$most" ]; then
    most=$lines
    program=$pid
  fi
done
[ -n "$program" ] || fail "no process runs the panel"
usage() {
  echo "$(wc -l <"/proc/$program/maps") $(ls "/proc/$program/fd" | wc -l)" \
    "$(ls "/proc/$program/task" | wc -l)"
}
put "$dial"
wait_state '"module_reloads":2,'
read -r maps files threads <<<"$(usage)"
for reload in $(seq 3 102); do
  if [ $((reload % 2)) = 1 ]; then put "$rebuilt"; else put "$dial"; fi
  wait_state "\"module_reloads\":$reload,"
done
[ "$(dial_value)" = value=42.000 ] || fail "after 100 reloads the dial shows $(dial_value)"
read -r maps_after files_after threads_after <<<"$(usage)"
[ "$files_after" -le "$files" ] || fail "open files: $files, then $files_after"
[ "$threads_after" -le "$threads" ] || fail "threads: $threads, then $threads_after"
[ "$maps_after" -lt $((maps + 40)) ] || fail "mappings: $maps, then $maps_after"
echo "passed: after 100 reloads $maps_after mappings ($maps before)," \
  "$files_after open files ($files), $threads_after threads ($threads)"
