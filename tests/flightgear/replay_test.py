#!/usr/bin/env python3
"""A recorded FlightGear flight replayed through a script run: the host's
readings each second, checked against each other. The engine runs at
climb power, the airspeed is a flying one, the altitude rises while the
vertical speed says so, and the heading and the turn needle turn the way
the aircraft banks.

Usage: replay_test.py CORVELAIN_HOST PANEL_FILE RECORDING
"""
import math
import re
import subprocess
import sys
import tempfile

host, panel, recording = sys.argv[1:4]

VARIABLES = ["AIRSPEED", "ALTITUDE", "VERTICAL_SPEED", "MAGNETIC_HEADING",
             "GYRO_HEADING", "BANK", "ENGINE_RPM", "TURN_RATE"]

duration = 0.0
with open(recording) as f:
    for line in f:
        if line.strip() and not line.startswith("#"):
            duration = float(line.split("\t", 1)[0])
seconds = int(duration)
if seconds < 20:
    sys.exit(f"FAILED: {recording} holds only {duration} s")

script = ["frames 1"]
for _ in range(seconds):
    script.append("seconds 1")
    script += [f"show var {v}" for v in VARIABLES]
with tempfile.NamedTemporaryFile("w", suffix=".scn", delete=False) as f:
    f.write("\n".join(script) + "\n")
    script_path = f.name

run = subprocess.run([host, "--panel", panel, "--script", script_path,
                      "--replay", recording],
                     capture_output=True, text=True, timeout=600)
if run.returncode != 0:
    sys.exit(f"FAILED: the host ended with {run.returncode}: {run.stderr}")

samples = []
current = {}
for line in run.stdout.splitlines():
    m = re.match(r"^  ([A-Z_0-9]+) = (\S+)$", line)
    if not m or m.group(1) not in VARIABLES:
        continue
    current[m.group(1)] = float(m.group(2))
    if len(current) == len(VARIABLES):
        samples.append(current)
        current = {}
if len(samples) != seconds:
    sys.exit(f"FAILED: {len(samples)} readings for {seconds} s")

# FlightGear sends its packets from its start, before its flight model
# runs: the flight is from the first second with the engine running and a
# flying airspeed.
first = next((i for i, s in enumerate(samples)
              if s["ENGINE_RPM"] >= 1500 and s["AIRSPEED"] >= 40), None)
if first is None or len(samples) - first < 20:
    sys.exit(f"FAILED: {recording} holds no 20 s of flight")
start_second = first
samples = samples[first:]

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)


FEET_PER_SECOND = 1 / 256 / 0.3048  # VERTICAL_SPEED is metres/second x 256
for i, s in enumerate(samples):
    for name, value in s.items():
        check(math.isfinite(value), f"{start_second + i + 1} s: {name} = {value}")
    check(40 <= s["AIRSPEED"] <= 160, f"{start_second + i + 1} s: airspeed {s['AIRSPEED']}")
    check(1500 <= s["ENGINE_RPM"] <= 2800, f"{start_second + i + 1} s: RPM {s['ENGINE_RPM']}")
    check(0 <= s["MAGNETIC_HEADING"] < 360,
          f"{start_second + i + 1} s: heading {s['MAGNETIC_HEADING']}")

# Altitude against vertical speed over five-second stretches: where the
# vertical speed says a clear climb or descent, the altitude agrees in sign
# and roughly in size (the altimeter lags a little).
climbed = 0
for i in range(0, len(samples) - 5, 5):
    a, b = samples[i], samples[i + 5]
    rate = sum(s["VERTICAL_SPEED"] for s in samples[i + 1:i + 6]) / 5
    expected = rate * FEET_PER_SECOND * 5
    change = b["ALTITUDE"] - a["ALTITUDE"]
    if abs(expected) > 15:
        check(change * expected > 0 and
              abs(change - expected) < 0.5 * abs(expected) + 20,
              f"{start_second + i + 1}-{start_second + i + 6} s: altitude moved {change:.0f} ft, "
              f"vertical speed says {expected:.0f}")
        climbed += expected > 0
check(climbed > 0, "no climb in the recording")

# The heading against the bank: banked beyond 10 degrees for five seconds,
# the heading turns towards the lower wing (BANK is positive left wing down),
# and the turn needle agrees.
turned = 0
for i in range(0, len(samples) - 5):
    stretch = samples[i:i + 6]
    banks = [s["BANK"] for s in stretch]
    if all(b < -10 for b in banks) or all(b > 10 for b in banks):
        right = banks[0] < 0
        turn = (stretch[-1]["MAGNETIC_HEADING"] -
                stretch[0]["MAGNETIC_HEADING"] + 540) % 360 - 180
        check(turn > 5 if right else turn < -5,
              f"{start_second + i + 1}-{start_second + i + 6} s: banked {banks[0]:.0f}, heading turned "
              f"{turn:.1f}")
        check(all((s["TURN_RATE"] > 0) == right for s in stretch),
              f"{start_second + i + 1}-{start_second + i + 6} s: the turn needle disagrees with the bank")
        turned += 1
check(turned > 0, "no turn in the recording")

if failures:
    print("FAILED:\n  " + "\n  ".join(failures[:20]))
    sys.exit(1)
print(f"replayed {seconds} s of {recording}, flying from {start_second} s: "
      f"{climbed} climbing stretches, "
      f"{turned} seconds into turns, readings consistent")
