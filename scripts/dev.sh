#!/usr/bin/env bash
# The gauge maker's loop: serves the panel on the module built as a shared
# library, watches the gauge sources in FOLDER, and on every save rebuilds
# the module incrementally; serve loads the new file once it is complete,
# its gauges drawing the new code on the open page with the aircraft, the
# windows and the light as they were. A build that fails leaves the last
# good module running; the compiler's messages are printed here.
#
#   scripts/dev.sh FOLDER [SERVE OPTIONS...]
#
# FOLDER is a folder of the module's sources (gauges/instruments, or gauges
# for all of them). SERVE OPTIONS go to `corvelain_host serve` (--panel
# defaults to the sample panel, --port to 8018). The build is the native one
# in build/native (DEV_BUILD=DIR for another), configured as scripts/build.sh
# configures it when missing. Ctrl-C stops the server and the watch.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${DEV_BUILD:-$root/build/native}"

if [ $# -lt 1 ] || [ ! -d "$1" ]; then
  echo "usage: scripts/dev.sh FOLDER [SERVE OPTIONS...]" >&2
  [ $# -ge 1 ] && echo "dev: $1: no such folder" >&2
  exit 2
fi
folder="$(cd "$1" && pwd)"
shift
serve_options=("$@")
case " ${serve_options[*]} " in
  *" --panel "* | *" --panel="*) ;;
  *) serve_options+=(--panel "$root/host/sample/panel.cfg") ;;
esac

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DWITH_SANITIZERS=ON
fi
build_module() {
  local log status=0
  log=$(cmake --build "$build" --target corvelain_instr_shared -j2 2>&1) ||
    status=$?
  [ "$status" -eq 0 ] || printf '%s\n' "$log" | grep -v '^\[' >&2
  return "$status"
}
cmake --build "$build" --target corvelain_host corvelain_instr_shared
module="$build/module/Corvelain_Instr.so"

# What the sources look like: every file's name, size and time.
sources_stamp() {
  find "$folder" -type f \( -name '*.cpp' -o -name '*.h' \) \
    -printf '%p %s %T@\n' | sort | cksum
}

server=""
stop_server() {
  if [ -n "$server" ] && kill -TERM "$server" 2>/dev/null; then
    for _ in $(seq 1 100); do
      kill -0 "$server" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
  fi
  server=""
}
trap stop_server EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

"$build/host/corvelain_host" serve --module "$module" "${serve_options[@]}" &
server=$!
echo "dev: watching $folder; save a source there and the page shows the new module"

seen=$(sources_stamp)
while kill -0 "$server" 2>/dev/null; do
  sleep 0.2
  now=$(sources_stamp)
  [ "$now" = "$seen" ] && continue
  seen=$now
  started=$(date +%s%N)
  if build_module; then
    echo "dev: module rebuilt in $((($(date +%s%N) - started) / 1000000)) ms;" \
      "serve loads it once the file keeps still"
  else
    echo "dev: the build failed; the last good module runs on"
  fi
done
wait "$server"
