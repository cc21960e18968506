#!/usr/bin/env bash
# The live panel following real FlightGear, headless: the C172P started in
# the air sends its packets to `serve --flightgear`; after a flight of
# FLY_SECONDS the host's airspeed, altitude, RPM and heading are compared
# with FlightGear's own properties read back through its property server
# (FlightGear read before and after the host, so the host's reading must
# lie between them, within the instruments' resolution). Then the battery
# switch and a magneto are clicked on the panel, and FlightGear's properties
# must follow.
# Usage: live_check.sh CORVELAIN_HOST PANEL_FILE
# Exit 77 (skipped) where FlightGear, Xvfb or dbus-run-session is missing.
set -uo pipefail
host="$1" panel="$2"
fly_seconds="${FLY_SECONDS:-20}"
export PATH="$PATH:/usr/games"
for program in fgfs Xvfb dbus-run-session curl; do
  if ! command -v "$program" >/dev/null; then
    echo "SKIPPED: $program is not installed (scripts/setup.sh --flightgear installs FlightGear)"
    exit 77
  fi
done

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -TERM -- "-$pid" 2>/dev/null; done
  sleep 1
  for pid in "${pids[@]}"; do kill -KILL -- "-$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAILED: $*"
  tail -n 20 "$work/fgfs.log" 2>/dev/null | sed 's/^/  fgfs: /'
  sed 's/^/  serve: /' "$work/serve.err" 2>/dev/null
  exit 1
}

fg_root="${FG_ROOT:-/usr/share/games/flightgear}"
"$host" flightgear-protocol "$work/protocol" >/dev/null || fail "no protocol"
if ! cmp -s "$work/protocol/corvelain.xml" "$fg_root/Protocol/corvelain.xml"; then
  "$host" flightgear-protocol "$fg_root/Protocol" >/dev/null ||
    fail "cannot write $fg_root/Protocol/corvelain.xml"
fi

# Ports of our own: a free UDP and TCP port each, found by the kernel.
read -r udp_port telnet_port < <(python3 -c '
import socket
u = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); u.bind(("127.0.0.1", 0))
t = socket.socket(); t.bind(("127.0.0.1", 0))
print(u.getsockname()[1], t.getsockname()[1])')

display=":$((500 + RANDOM % 400))"
setsid Xvfb "$display" -screen 0 800x600x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
sleep 1
DISPLAY="$display" setsid dbus-run-session -- fgfs --aircraft=c172p \
  --airport=KSFO --in-air --altitude=4000 --vc=100 --heading=90 \
  --disable-sound --disable-splash-screen --disable-ai-traffic \
  --disable-real-weather-fetch --disable-clouds --fog-fastest \
  --geometry=320x240 --launcher=false --telnet="$telnet_port" \
  --generic=socket,out,20,127.0.0.1,"$udp_port",udp,corvelain \
  >"$work/fgfs.log" 2>&1 &
pids+=($!)
setsid "$host" serve --panel "$panel" --port 0 --flightgear "$udp_port" \
  --flightgear-props "$telnet_port" >"$work/serve.out" 2>"$work/serve.err" &
pids+=($!)
for _ in $(seq 1 300); do
  grep -q '^serving ' "$work/serve.out" && break
  sleep 0.1
done
[[ "$(head -n 1 "$work/serve.out")" =~ ^serving\ http://127\.0\.0\.1:([0-9]+)/$ ]] ||
  fail "serve did not start"
url="http://127.0.0.1:${BASH_REMATCH[1]}"

# FlightGear takes one to several minutes to start on a busy machine.
started=$SECONDS
until curl -s --max-time 5 "$url/state" | grep -q '"text":"FlightGear live"'; do
  [ $((SECONDS - started)) -lt 600 ] || fail "no packet from FlightGear in 600 s"
  kill -0 "${pids[1]}" 2>/dev/null || fail "FlightGear ended"
  sleep 2
done
echo "FlightGear live after $((SECONDS - started)) s"

exec 3<>"/dev/tcp/127.0.0.1/$telnet_port" || fail "no property server"
printf 'data\r\n' >&3
# FlightGear stops answering for seconds at a time while it loads.
fg_get() {
  printf 'get %s\r\n' "$1" >&3
  local value
  IFS= read -r -t 60 value <&3 || return 1
  echo "${value%$'\r'}"
}
fg_set() { printf 'set %s %s\r\n' "$1" "$2" >&3; }
# Flying: its flight model started and the engine running (FlightGear
# starts it by itself in the air).
until [ "$(fg_get /sim/fdm-initialized)" = true ] &&
  python3 -c 'import sys; sys.exit(float(sys.argv[1] or 0) <= 1500)' \
    "$(fg_get /engines/active-engine/rpm)"; do
  [ $((SECONDS - started)) -lt 900 ] || fail "FlightGear's engine never ran"
  sleep 2
done
echo "flying after $((SECONDS - started)) s; $fly_seconds s more"
sleep "$fly_seconds"
# Frozen, FlightGear sends the same readings, and the host's are then its
# own; where it flies on, the host's, a packet behind, must lie between
# FlightGear's read just before and just after.
fg_set /sim/freeze/master true
sleep 3
props=(/instrumentation/airspeed-indicator/indicated-speed-kt
  /instrumentation/altimeter/indicated-altitude-ft
  /engines/active-engine/rpm /orientation/heading-magnetic-deg)
names=(AIRSPEED ALTITUDE ENGINE_RPM MAGNETIC_HEADING)
resolution=(1 10 20 1)
fg_get_all() {  # the four properties, asked at once: one frame of FlightGear
  local p value
  for p in "${props[@]}"; do printf 'get %s\r\n' "$p"; done >&3
  for p in "${props[@]}"; do
    IFS= read -r -t 60 value <&3 || return 1
    echo "${value%$'\r'}"
  done
}
compare() {
  local before=() after=() i
  mapfile -t before < <(fg_get_all)
  curl -s --max-time 5 "$url/variables" >"$work/variables.json"
  mapfile -t after < <(fg_get_all)
  for i in 0 1 2 3; do
    python3 - "${names[$i]}" "${before[$i]}" "${after[$i]}" \
      "${resolution[$i]}" "$work/variables.json" <<'EOF' || return 1
import json, sys
name, a, b, res, path = sys.argv[1], float(sys.argv[2]), float(sys.argv[3]), float(sys.argv[4]), sys.argv[5]
host = next(v["value"] for v in json.load(open(path)) if v["name"] == name)
low, high = min(a, b) - res, max(a, b) + res
if name == "MAGNETIC_HEADING" and abs(a - b) > 180:
    low, high = -1e9, 1e9  # crossing north between the readings
ok = low <= host <= high
print(f"  {name}: host {host:.2f}, FlightGear {a:.2f} .. {b:.2f} {'ok' if ok else 'DIFFERS'}")
sys.exit(0 if ok else 1)
EOF
  done
}
compare || fail "the host's readings differ from FlightGear's"
fg_set /sim/freeze/master false

# Clicks: the battery switch, then a magneto (one step down from both).
command() {
  curl -s --max-time 10 -X POST --data-binary "$1" "$url/command" >/dev/null
}
wait_for() {  # PROPERTY VALUE
  for _ in $(seq 1 50); do
    [ "$(fg_get "$1")" = "$2" ] && return 0
    sleep 0.2
  done
  echo "  $1 is $(fg_get "$1"), not $2"
  return 1
}
for window in 10 20 30; do command "open $window"; done
battery=$(fg_get /controls/switches/master-bat)
[ "$battery" = true ] || fail "master-bat is '$battery' in the air"
command "click Battery_Switch 20 30"
wait_for /controls/switches/master-bat false ||
  fail "the battery switch's click did not reach FlightGear"
echo "  battery switch clicked: /controls/switches/master-bat false"
[ "$(fg_get /controls/switches/magnetos)" = 3 ] || fail "the magnetos are not on both"
command "click Magnetos_Switch 30 60"
wait_for /controls/switches/magnetos 2 ||
  fail "the magneto's click did not reach FlightGear"
echo "  magnetos clicked down: /controls/switches/magnetos 2"
state=$(curl -s --max-time 5 "$url/state")
[[ "$state" == *'"sets_sent":'[1-9]* ]] || fail "no set counted: $state"
exec 3>&-
echo "ok"
