#!/bin/sh
# Runs a command in a PID namespace of its own, with its own /proc, so that Player
# detection in the tests it runs sees only the processes they start and never a Player
# that runs elsewhere on the machine. The namespace ends with the command; killing this
# script kills everything in it. `--check` only tells whether the system allows one:
# as root, or as any user inside a user namespace of its own.
set -eu
for mapping in "" "--map-root-user"; do
  # shellcheck disable=SC2086 # an empty mapping is no argument at all
  if unshare $mapping --pid --fork --kill-child --mount-proc true 2>/dev/null; then
    [ "${1:-}" = --check ] && exit 0
    exec unshare $mapping --pid --fork --kill-child --mount-proc "$@"
  fi
done
echo "own_processes.sh: this system allows no PID namespace here" >&2
exit 1
