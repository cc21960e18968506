# Sourced by the checks that start `serve` in the background and keep its
# process id in `server`: a work folder, and on exit the server ended (TERM,
# which a runner passes on to the program below it, then KILL after 10 s: a
# runner killed outright would leave the program running) and the folder
# removed. fail() names the failure and prints the server's standard error,
# kept in $work/err.
work=$(mktemp -d)
server=""
cleanup() {
  if [ -n "$server" ] && kill -TERM "$server" 2>/dev/null; then
    for _ in $(seq 1 100); do
      kill -0 "$server" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL "$server" 2>/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAILED: $*"
  [ -f "$work/err" ] && sed 's/^/  stderr: /' "$work/err"
  exit 1
}
