#!/usr/bin/env bash
# Sets the machine up and builds where needed, then runs every test: the
# native build's, the Windows build's under Wine, then the linux32 build's
# (the real module mapped by the 32-bit Linux host, natively or under
# qemu-i386). All always run; the exit status is non-zero if any had a
# failure.
#
# Where this machine cannot run 32-bit programs (scripts/win32-probe.sh), the
# Windows build is still built and its checks that run no Windows program
# (the export check) still run; every check that would run one under Wine is
# reported by ctest as skipped, at once, and fails nothing.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh"

# The native and linux32 checks run side by side, one per core; the Windows
# ones one at a time, since they share one Wine session.
jobs=$(nproc)
status=0
ctest --test-dir "$root/build/native" -j"$jobs" --output-on-failure ||
  status=1
why=
if why=$(bash "$root/scripts/win32-probe.sh"); then
  echo "test: the Windows build's checks, the real module under Wine"
else
  echo "test: $why: the Windows build's checks that run a Windows program are skipped"
fi
log=$(mktemp)
trap 'rm -f "$log"' EXIT
ctest --test-dir "$root/build/windows" --output-on-failure | tee "$log" ||
  status=1
skipped=$(grep -c '(Skipped)$' "$log" || true)
if [ "$skipped" -gt 0 ]; then
  echo "test: $skipped Windows checks skipped${why:+: $why}"
fi
# Every Windows check must end what it started: a program left in the prefix
# would hold the Wine session, and the next `wineserver -w` would hang on it.
# Whatever is left is named, ended, and fails the run.
wine_prefix_left_empty() {
  local prefix="$root/build/windows/wineprefix" environ pid
  [ -z "$why" ] && [ -d "$prefix" ] || return 0
  WINEPREFIX="$prefix" timeout 30 wineserver -w && return 0
  echo "test: Windows processes left running in $prefix after its checks:" >&2
  for environ in /proc/[0-9]*/environ; do
    if tr '\0' '\n' <"$environ" 2>/dev/null | grep -qxF "WINEPREFIX=$prefix"; then
      pid=${environ#/proc/}
      pid=${pid%/environ}
      echo "  $(ps -o pid=,args= -p "$pid")" >&2
    fi
  done
  WINEPREFIX="$prefix" wineserver -k || true
  return 1
}
wine_prefix_left_empty || status=1
how32=$(bash "$root/scripts/run32.sh" --how)
echo "test: the linux32 build's checks, the real module mapped by its own" \
  "loader, $how32"
# Under qemu-i386 they run one at a time: each keeps a core busy there,
# and some of them time themselves.
jobs32=$jobs
[ "$how32" = native ] || jobs32=1
ctest --test-dir "$root/build/linux32" -j"$jobs32" --output-on-failure ||
  status=1
wine_prefix_left_empty || status=1
exit $status
