#!/usr/bin/env bash
# FlightGear flying the panel: installs FlightGear where it is missing,
# writes the host's protocol file into FlightGear's Protocol/ folder, starts
# FlightGear headless (Xvfb, a D-Bus session of its own, no sound) with the
# C172P, cold and dark on KSFO's runway or --in-air, starts the live panel
# following it (`serve --flightgear`, clicks sent to its property server),
# prints the page's address, and ends both on Ctrl-C.
#
# Usage: scripts/flightgear.sh [--in-air] [--record FILE] [--seconds N]
#                              [--fly] [--port N] [--panel FILE] [--host PATH]
#   --in-air      start at 4000 ft, 100 kt, heading 090 (engine running)
#   --record FILE the packets, with their arrival times, into FILE
#   --seconds N   stop by itself after N seconds of link (else Ctrl-C)
#   --fly         full throttle and a climb, then a turn to the right and
#                 out of it, through the property server (for recordings)
#   --port N      the page's port (8018)
#   --panel FILE  the panel (host/sample/panel.cfg)
#   --host PATH   the host program (the native build's)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

in_air=0 record="" seconds="" fly=0 port=8018
panel="$root/host/sample/panel.cfg"
host="$root/build/native/host/corvelain_host"
udp_port=5599 telnet_port=5501 rate_hz=20
while [ $# -gt 0 ]; do
  case "$1" in
    --in-air) in_air=1 ;;
    --fly) fly=1 ;;
    --record | --seconds | --port | --panel | --host)
      [ $# -ge 2 ] || { echo "flightgear: $1 needs a value" >&2; exit 2; }
      case "$1" in
        --record) record="$2" ;;
        --seconds) seconds="$2" ;;
        --port) port="$2" ;;
        --panel) panel="$2" ;;
        --host) host="$2" ;;
      esac
      shift ;;
    *) echo "flightgear: unknown option '$1'" >&2; exit 2 ;;
  esac
  shift
done

# The native host runs the module linked into it; the real module runs in
# the Windows host where 32-bit programs run (scripts/win32-probe.sh says).
if why=$(bash "$root/scripts/win32-probe.sh" 2>/dev/null); then
  echo "flightgear: 32-bit programs run here; the live panel uses $host"
else
  echo "flightgear: $why; the live panel uses the native host, $host"
fi
[ -x "$host" ] || { echo "flightgear: no host at $host (scripts/build.sh builds it)" >&2; exit 2; }

export PATH="$PATH:/usr/games"
if ! command -v fgfs >/dev/null || ! command -v Xvfb >/dev/null; then
  echo "flightgear: installing FlightGear (about 1.3 GB) and Xvfb"
  sudo=""
  [ "$(id -u)" = 0 ] || sudo=sudo
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q \
    flightgear xvfb dbus >/dev/null
fi
fg_root="${FG_ROOT:-/usr/share/games/flightgear}"
"$host" flightgear-protocol "$fg_root/Protocol" >/dev/null ||
  { echo "flightgear: cannot write $fg_root/Protocol/corvelain.xml" >&2; exit 2; }

work=$(mktemp -d)
pids=()
cleanup() {
  trap - INT TERM EXIT
  # Each was started in a process group of its own: the group goes.
  for pid in "${pids[@]}"; do kill -TERM -- "-$pid" 2>/dev/null || true; done
  sleep 1
  for pid in "${pids[@]}"; do kill -KILL -- "-$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

display=":$((90 + RANDOM % 400))"
setsid Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
sleep 1

start=(--airport=KSFO --runway=28R)
[ "$in_air" = 1 ] && start=(--airport=KSFO --in-air --altitude=4000 --vc=100 --heading=90)
DISPLAY="$display" setsid dbus-run-session -- fgfs --aircraft=c172p "${start[@]}" \
  --disable-sound --disable-splash-screen --disable-ai-traffic \
  --disable-real-weather-fetch --disable-clouds --fog-fastest \
  --geometry=320x240 --launcher=false --telnet="$telnet_port" \
  --generic=socket,out,$rate_hz,127.0.0.1,$udp_port,udp,corvelain \
  >"$work/fgfs.log" 2>&1 &
pids+=($!)

serve=("$host" serve --panel "$panel" --port "$port" --flightgear "$udp_port"
  --flightgear-props "$telnet_port")
[ -n "$record" ] && serve+=(--record "$record")
setsid "${serve[@]}" >"$work/serve.log" 2>"$work/serve.err" &
pids+=($!)
for _ in $(seq 1 100); do
  grep -q '^serving ' "$work/serve.log" && break
  sleep 0.1
done
grep '^serving ' "$work/serve.log" || { cat "$work/serve.err" >&2; exit 1; }
echo "flightgear: FlightGear starts in about a minute; the page's header shows the link"

state() { curl -s --max-time 5 "http://127.0.0.1:$port/state" || true; }
# Waits for the first packet (FlightGear takes its time to start).
for _ in $(seq 1 600); do
  state | grep -q '"text":"FlightGear live"' && break
  sleep 1
done
echo "flightgear: FlightGear is sending its packets"

fg_get() {  # PROPERTY: its value, through the property server
  local value=""
  exec 4<>"/dev/tcp/127.0.0.1/$telnet_port" || return 0
  printf 'data\r\nget %s\r\n' "$1" >&4
  IFS= read -r -t 20 value <&4 || true
  exec 4>&-
  echo "${value%$'\r'}"
}
# Up and flying: the flight model started, and in the air the engine
# running (FlightGear starts it by itself a few seconds in).
for _ in $(seq 1 300); do
  if [ "$(fg_get /sim/fdm-initialized)" = true ]; then
    [ "$in_air" = 0 ] && break
    rpm=$(fg_get /engines/active-engine/rpm)
    awk -v r="${rpm:-0}" 'BEGIN { exit !(r > 1500) }' && break
  fi
  sleep 1
done
echo "flightgear: FlightGear is flying the panel"

telnet_set() {
  exec 3<>"/dev/tcp/127.0.0.1/$telnet_port" || return 0
  printf 'data\r\n' >&3
  for line in "$@"; do printf 'set %s\r\n' "$line" >&3; done
  exec 3>&-
}
if [ "$fly" = 1 ]; then
  telnet_set "/controls/engines/current-engine/throttle 1"
  sleep 20
  telnet_set "/controls/flight/aileron 0.12"
  sleep 15
  telnet_set "/controls/flight/aileron -0.05"
  sleep 3
  telnet_set "/controls/flight/aileron 0"
fi
if [ -n "$seconds" ]; then
  sleep "$seconds"
else
  while kill -0 "${pids[2]}" 2>/dev/null; do sleep 1; done
fi
