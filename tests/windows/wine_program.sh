#!/usr/bin/env bash
# Starts the Windows program under Wine in the environment wine_env.sh made.
exec "$WINE" "$ORVANTHE_WINDOWS_PROGRAM"
