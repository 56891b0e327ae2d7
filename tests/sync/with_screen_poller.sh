#!/usr/bin/env bash
# Runs PROGRAM... on the X display it is given, with sync_screen_poller (POLLER) writing the pulse
# seen on the screen into SEEN.
# usage: with_screen_poller.sh POLLER SEEN PROGRAM...
poller=$1
seen=$2
shift 2
"$poller" "$seen" &
polling=$!
"$@"
status=$?
kill -INT "$polling"
wait "$polling"
exit $status
