#!/bin/sh
# A process named RobloxPlayerBeta.exe that nothing in the tests started, as another user's
# Player or another test run's would be: `start FOLDER` leaves one running, outside every
# test's own PID namespace, until `stop FOLDER`, or at the latest until the test run that
# started it (this script's parent) has ended.
set -eu
folder=$2
case $1 in
  start)
    mkdir -p "$folder"
    cp /bin/sh "$folder/RobloxPlayerBeta.exe"
    run=$PPID
    setsid "$folder/RobloxPlayerBeta.exe" -c "while kill -0 $run 2>/dev/null; do sleep 1; done" \
      </dev/null >/dev/null 2>&1 &
    echo $! >"$folder/pid"
    ;;
  stop)
    if [ -f "$folder/pid" ]; then kill "$(cat "$folder/pid")" 2>/dev/null || true; fi
    rm -rf "$folder"
    ;;
  *)
    echo "usage: $0 start|stop FOLDER" >&2
    exit 2
    ;;
esac
