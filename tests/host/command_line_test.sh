#!/usr/bin/env bash
# corvelain_host's command line as a user types it: options misspelt,
# written --opt=VALUE or out of order, scripts from pipes. Each row runs the
# host once and checks its exit status, the first line of standard error
# and, when given, a line its standard output must hold.
# Usage: command_line_test.sh CORVELAIN_HOST [RUNNER]
set -uo pipefail
host="$1" runner="${2:-}"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
panel="$root/host/sample/panel.cfg"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
printf 'say hello\nframes 1\n' >"$work/script.scn"
echo x >"$work/a_file"

# check NAME STATUS STDERR STDOUT ARGS...: STDERR is the first line of
# standard error after "corvelain_host: " ("" for none), STDOUT a line
# standard output must hold ("" for any).
check() {
  local name="$1" want_status="$2" want_error="$3" want_line="$4"
  shift 4
  local status=0
  timeout 120 $runner "$host" "$@" </dev/null >"$work/out" 2>"$work/err" ||
    status=$?
  report "$name" "$want_status" "$want_error" "$want_line" "$status"
}

report() {
  local name="$1" want_status="$2" want_error="$3" want_line="$4" status="$5"
  local line
  line=$(head -n 1 "$work/err")
  local ok=1
  [ "$status" = "$want_status" ] || ok=0
  if [ -n "$want_error" ]; then
    [ "$line" = "corvelain_host: $want_error" ] || ok=0
  fi
  if [ -n "$want_line" ]; then
    grep -qxF -- "$want_line" "$work/out" || ok=0
  fi
  if [ "$ok" = 1 ]; then
    echo "ok $name"
    return
  fi
  echo "FAILED $name: status $status, expected $want_status"
  [ -z "$want_error" ] || echo "  expected: corvelain_host: $want_error"
  [ -z "$want_line" ] || echo "  expected a line: $want_line"
  sed 's/^/  stderr:   /' "$work/err" | head -n 5
  sed 's/^/  stdout:   /' "$work/out" | tail -n 5
  failures=$((failures + 1))
}

# Options misspelt, with the nearest named.
check misspelt_option 2 "unknown option '--pannel' (nearest: --panel)" "" \
  --pannel "$panel"
check misspelt_serve_option 2 \
  "serve: unknown option '--prot' (nearest: --port)" "" \
  serve --panel "$panel" --prot 0
check misspelt_validate_option 2 \
  "validate: unknown option '--levels' (nearest: --level)" "" \
  validate --levels 1
check misspelt_sheet_option 2 "sheet: unknown option '--output' (nearest: --out)" \
  "" sheet Tachometer --output "$work/sheets"
check misspelt_inspect_option 2 \
  "inspect: unknown option '--gauges' (nearest: --gauge)" "" \
  inspect "$work/a_file" --gauges Airspeed

# --opt=VALUE for every option that takes a value.
check equals_run 0 "" "> say hello" --panel="$panel" --script="$work/script.scn"
check equals_run_gauges 0 "" "> say hello" --panel="$panel" \
  --gauges="$work" --script "$work/script.scn"
check equals_pictures 2 "$work/a_file: is a file, not a folder" "" \
  --panel "$panel" --pictures="$work/a_file"
check equals_empty 2 "--script needs a value" "" --panel "$panel" --script=
check equals_serve 2 "--port takes 0 to 65535, not '99999'" "" \
  serve --panel="$panel" --port=99999
check equals_serve_rate 2 "--rate takes 1 to 240, not '0'" "" \
  serve --panel "$panel" --rate=0
check equals_validate 2 "validate: this build has no level 9" "" \
  validate --level=9
check equals_sheet 2 "$work/a_file: is a file, not a folder" "" \
  sheet Tachometer --out="$work/a_file"
check equals_inspect 2 "$work/a_file: is a file, not a folder" "" \
  inspect "$work/absent.gau" --bitmaps="$work/a_file"
check equals_flag 2 "unknown option '--help=yes' (nearest: --help)" "" \
  --help=yes

# Words out of place: the order that works is named.
check bare_panel 2 \
  "unexpected '$panel': a panel file comes as --panel $panel" "" "$panel"
check bare_script 2 \
  "unexpected '$work/script.scn': a script comes as --script $work/script.scn" \
  "" --panel "$panel" "$work/script.scn"
check bare_word 2 \
  "unexpected '$work/a_file': each file comes after its option (--panel FILE, --script FILE), a command (validate, inspect, serve, sheet) first" \
  "" --panel "$panel" "$work/a_file"
check command_after_options 2 \
  "the command comes first: corvelain_host serve --panel $panel --port 0" "" \
  --panel "$panel" serve --port 0
check misspelt_command 2 \
  "unknown command 'serv' (nearest: serve); the command comes first, its options after it" \
  "" serv --panel "$panel"
check inspect_two_modules 2 \
  "inspect: one MODULE, and 'b.gau' is a second; to compare them: corvelain_host inspect a.gau --against b.gau" \
  "" inspect a.gau b.gau
check serve_bare_panel 2 \
  "serve: unexpected '$panel': each file comes after its option (--panel FILE)" \
  "" serve "$panel"

# Scripts from a pipe, a process substitution and an empty device are read
# as files (the bound refusing an endless device is in bad_files_test.sh).
check script_process_substitution 0 "" "> say piped" --panel "$panel" \
  --script <(printf 'say piped\nframes 1\n')
check script_empty_device 0 "" "> stop" --panel "$panel" --script /dev/null
mkfifo "$work/pipe"
printf 'say through a pipe\n' >"$work/pipe" &
check script_named_pipe 0 "" "> say through a pipe" --panel "$panel" \
  --script "$work/pipe"
wait

# Interrupted while running, the transcript going to a file or a pipe: the
# lines so far are all written, the interruption is the last, and the
# status is the signal's. The run writes a picture once it is under way.
# interrupt NAME SIGNAL STATUS file|pipe
interrupt() {
  local name="$1" signal="$2" want_status="$3" via="$4"
  rm -f "$work/ready.png" "$work/out" "$work/out.pipe"
  printf 'say long\nframes 1\npicture MAIN_PANEL "%s"\n' "$work/ready.png" \
    >"$work/long.scn"
  for _ in 1 2 3 4 5 6 7 8; do echo "seconds 3600" >>"$work/long.scn"; done
  local reader=""
  if [ "$via" = pipe ]; then
    mkfifo "$work/out.pipe"
    cat "$work/out.pipe" >"$work/out" &
    reader=$!
    "$host" --panel "$panel" --script "$work/long.scn" >"$work/out.pipe" \
      2>"$work/err" &
  else
    "$host" --panel "$panel" --script "$work/long.scn" >"$work/out" \
      2>"$work/err" &
  fi
  local pid=$! waited=0
  while [ ! -e "$work/ready.png" ] && [ "$waited" -lt 1200 ] &&
    kill -0 "$pid" 2>/dev/null; do
    sleep 0.1
    waited=$((waited + 1))
  done
  kill "-$signal" "$pid"
  # A host that does not stop is ended after a minute.
  waited=0
  while kill -0 "$pid" 2>/dev/null && [ "$waited" -lt 600 ]; do
    sleep 0.1
    waited=$((waited + 1))
  done
  kill -KILL "$pid" 2>/dev/null
  local status=0
  wait "$pid" || status=$?
  [ -z "$reader" ] || wait "$reader"
  local first last
  first=$(head -n 1 "$work/out")
  last=$(tail -n 1 "$work/out")
  if [ "$status" = "$want_status" ] && [ "$first" = "> start" ] &&
    grep -q '^> picture MAIN_PANEL' "$work/out" && grep -qx '> stop' "$work/out" &&
    [ "$last" = "interrupted by SIG$signal" ]; then
    echo "ok $name"
  else
    echo "FAILED $name: status $status, expected $want_status"
    echo "  first line: $first"
    echo "  last line:  $last"
    sed 's/^/  stderr:   /' "$work/err" | head -n 5
    failures=$((failures + 1))
  fi
}
interrupt interrupt_to_file INT 130 file
interrupt terminate_to_file TERM 143 file
interrupt interrupt_to_pipe INT 130 pipe

if [ "$failures" != 0 ]; then
  echo "$failures rows failed"
  exit 1
fi
echo "command line: all rows passed"
