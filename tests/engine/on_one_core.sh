#!/usr/bin/env bash
# Runs a command on one processor core of those this run may use (taskset), picked by the
# process number so that runs beside one another spread:
#   on_one_core.sh <alone|busy> <command> [arguments...]
# "busy": a busy loop shares that core for the whole run, as another program would. The exit
# code is the command's.
set -u
how=$1
shift
cpus=($(python3 -c 'import os; print(*sorted(os.sched_getaffinity(0)))'))
cpu=${cpus[$(($$ % ${#cpus[@]}))]}
busy=""
if [ "$how" = busy ]; then
  taskset -c "$cpu" bash -c 'while :; do :; done' &
  busy=$!
fi
taskset -c "$cpu" "$@"
code=$?
[ -n "$busy" ] && kill "$busy"
exit $code
