#!/bin/sh
# Start or stop the wine session of a test run: one prefix inside the build
# directory, made once, and one persistent wineserver for the whole run.
#   wine-session.sh start|stop PREFIX
set -eu
action=$1
export WINEPREFIX=$2
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export DISPLAY=
case $action in
  start)
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      mkdir -p "$WINEPREFIX"
      wineboot -i >/dev/null 2>&1 || true
      wineserver -w </dev/null >/dev/null 2>&1
    fi
    [ -f "$WINEPREFIX/system.reg" ] || { echo "wine prefix $WINEPREFIX could not be made" >&2; exit 1; }
    # A server of an earlier run may still stand or be on its way out
    # (slowly, where 32-bit code runs emulated): end it and wait for it,
    # then start ours, retrying while its socket lingers.
    wineserver -k 2>/dev/null || true
    wineserver -w </dev/null >/dev/null 2>&1 || true
    tries=0
    until wineserver -p </dev/null >/dev/null 2>&1; do
      tries=$((tries + 1))
      [ $tries -lt 20 ] || { echo "wineserver for $WINEPREFIX did not start" >&2; exit 1; }
      sleep 0.5
    done
    ;;
  stop)
    wineserver -k 2>/dev/null || true
    wineserver -w </dev/null >/dev/null 2>&1 || true
    ;;
  *)
    echo "usage: wine-session.sh start|stop PREFIX" >&2
    exit 2
    ;;
esac
