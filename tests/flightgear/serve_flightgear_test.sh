#!/usr/bin/env bash
# The program's FlightGear options as a user runs them, with a fake
# FlightGear: `flightgear-protocol DIR` writes well-formed XML; `serve
# --flightgear PORT --record FILE` takes a packet sent to it (the panel's
# AIRSPEED follows, /state counts it, a bad packet is counted as dropped,
# the recording holds the good one), says "FlightGear silent for N s" after
# a second, and stops cleanly on Ctrl-C; options that need --flightgear are
# refused without it.
# Usage: serve_flightgear_test.sh CORVELAIN_HOST PANEL_FILE
set -uo pipefail
host="$1" panel="$2"
work=$(mktemp -d)
server=""
cleanup() {
  [ -n "$server" ] && kill -KILL "$server" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAILED: $*"
  [ -f "$work/err" ] && sed 's/^/  stderr: /' "$work/err"
  exit 1
}

"$host" flightgear-protocol "$work/protocol" >/dev/null ||
  fail "flightgear-protocol failed"
python3 -c 'import sys, xml.dom.minidom as m; m.parse(sys.argv[1])' \
  "$work/protocol/corvelain.xml" || fail "the protocol file is no XML"
fields=$(grep -c '<chunk>' "$work/protocol/corvelain.xml")

"$host" serve --panel "$panel" --record "$work/x.rec" 2>"$work/err"
[ $? = 2 ] && grep -q 'need --flightgear PORT' "$work/err" ||
  fail "--record without --flightgear was not refused"

udp_port=$(python3 -c 'import socket; s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
"$host" serve --panel "$panel" --port 0 --flightgear "$udp_port" \
  --record "$work/flight.rec" >"$work/out" 2>"$work/err" &
server=$!
for _ in $(seq 1 300); do
  grep -q '^serving ' "$work/out" && break
  kill -0 "$server" 2>/dev/null || fail "the server ended before serving"
  sleep 0.1
done
[[ "$(head -n 1 "$work/out")" =~ ^serving\ http://127\.0\.0\.1:([0-9]+)/$ ]] ||
  fail "no address printed"
url="http://127.0.0.1:${BASH_REMATCH[1]}"

# Every field at a value inside its row's range; the airspeed 97.5 kt.
python3 - "$udp_port" "$fields" <<'EOF'
import socket, sys
port, count = int(sys.argv[1]), int(sys.argv[2])
fields = ["0.000000"] * count
fields[6] = "118.000000"    # COM1 MHz
fields[7] = fields[8] = "110.500000"
fields[3] = fields[4] = "350.000000"  # ADF kHz
fields[17] = "97.500000"    # indicated airspeed
fields[22] = "1013.250000"  # altimeter setting
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.sendto(("\t".join(fields) + "\n").encode(), ("127.0.0.1", port))
s.sendto(b"not\ta\tpacket\n", ("127.0.0.1", port))
EOF
for _ in $(seq 1 50); do
  state=$(curl -s --max-time 5 "$url/state")
  [[ "$state" == *'"received":1,"dropped":1'* ]] && break
  sleep 0.1
done
[[ "$state" == *'"received":1,"dropped":1'* ]] || fail "/state says ${state:0:400}"
# A packet is counted when it arrives and written into the aircraft at the
# next frame, which a busy machine may run a little later.
for _ in $(seq 1 50); do
  variables=$(curl -s --max-time 5 "$url/variables")
  [[ "$variables" == *'{"name":"AIRSPEED","unit":"knots","value":97.5,'* ]] &&
    break
  sleep 0.1
done
[[ "$variables" == *'{"name":"AIRSPEED","unit":"knots","value":97.5,'* ]] ||
  fail "AIRSPEED did not follow: ${variables:0:300}"
sleep 2.2
state=$(curl -s --max-time 5 "$url/state")
[[ "$state" == *'"text":"FlightGear silent for 2 s"'* ]] ||
  fail "not silent: ${state:0:400}"
kill -INT "$server"
wait "$server"
status=$?
server=""
[ "$status" = 0 ] || fail "Ctrl-C ended the server with $status"
[ "$(grep -vc '^#' "$work/flight.rec")" = 1 ] ||
  fail "the recording holds $(grep -vc '^#' "$work/flight.rec") packets"
grep -q $'^0.000\t0.000000' "$work/flight.rec" || fail "the recording's line"
echo ok
