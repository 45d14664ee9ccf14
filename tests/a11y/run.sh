#!/usr/bin/env bash
# Runs one accessibility scenario against the desktop program, the way a screen
# reader sees it: a virtual display (Xvfb), a private session bus with the
# accessibility bus and its registry, and a temporary program folder.
#
#   tests/a11y/run.sh SCENARIO.py [PROGRAM]
#
# PROGRAM defaults to build/src/app/opx. The scenario gets OPX_A11Y_HOME (the
# program folder), OPX_A11Y_TMP (the program's temporary folder), OPX_A11Y_PID
# (the program's process) and OPX_A11Y_LOG (its output). A scenario defining
# prepare(home, cli) has it called before the program starts, with opx-cli
# from the program's folder. OPX_A11Y_KEEP=1 keeps the temporary folder for a look. Exit 77 when
# a tool is missing, unless CI is set: there a missing tool is a failure.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
python=/usr/bin/python3

if [ "${1:-}" = "--inner" ]; then
  # Second stage, inside the private session bus.
  shift
  scenario=$1 program=$2 work=$3
  launcher_pid="" app_pid=""
  stop() {
    local pid
    for pid in $app_pid $launcher_pid; do
      kill "$pid" 2>/dev/null || true
      wait "$pid" 2>/dev/null || true
    done
  }
  trap stop EXIT
  # The session bus's own process, so that the first stage can end it if this stage is killed.
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.GetConnectionUnixProcessID string:org.freedesktop.DBus 2>/dev/null |
    awk '/uint32/ { print $2 }' >"$work/bus.pid" || true
  # The accessibility bus; it starts the registry on that bus at once.
  /usr/libexec/at-spi-bus-launcher --launch-immediately >"$work/at-spi.log" 2>&1 &
  launcher_pid=$!
  # Waits until the launcher owns its name (asking for the address before would start a second one).
  for _ in $(seq 100); do
    if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus 2>/dev/null | grep -q 'boolean true'; then
      break
    fi
    sleep 0.1
  done

  export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1
  export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache"
  export XDG_RUNTIME_DIR="$work/runtime"
  mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  # The program's temporary folder (where the practice system puts its files) is private too.
  export TMPDIR="$work/tmp"
  mkdir -m 700 -p "$TMPDIR"
  export OPX_A11Y_HOME="$work/home" OPX_A11Y_TMP="$TMPDIR"
  # A scenario with a prepare(home, cli) function sets the program folder up before the start.
  if grep -q '^def prepare(' "$scenario"; then
    PYTHONDONTWRITEBYTECODE=1 PYTHONPATH="$here${PYTHONPATH:+:$PYTHONPATH}" "$python" -c \
      'import importlib.util, sys; found = importlib.util.spec_from_file_location("s", sys.argv[1]); m = importlib.util.module_from_spec(found); found.loader.exec_module(m); m.prepare(sys.argv[2], sys.argv[3])' \
      "$scenario" "$work/home" "$(dirname "$program")/opx-cli"
  fi
  "$program" --home "$work/home" >"$work/opx.log" 2>&1 &
  app_pid=$!
  export OPX_A11Y_PID=$app_pid OPX_A11Y_LOG="$work/opx.log"
  status=0
  PYTHONDONTWRITEBYTECODE=1 PYTHONPATH="$here${PYTHONPATH:+:$PYTHONPATH}" "$python" -u "$scenario" || status=$?
  if [ "$status" -eq 0 ]; then
    # The scenario ended the program through its menu: it must have ended cleanly.
    app_status=0
    wait "$app_pid" || app_status=$?
    app_pid=""
    if [ "$app_status" -ne 0 ]; then
      echo "a11y: the program ended with exit code $app_status" >&2
      status=1
    fi
  fi
  # What a sanitizer build reports (memory errors, undefined behaviour, leaks) fails the scenario.
  if grep -qE 'ERROR: (Address|Leak)Sanitizer|runtime error:' "$work/opx.log"; then
    echo "a11y: the program reported sanitizer findings" >&2
    status=1
  fi
  if [ "$status" -ne 0 ]; then
    echo "--- program output" >&2
    tail -n 80 "$work/opx.log" >&2 || true
    if [ -s "$work/home/opx.err" ]; then
      echo "--- program error log" >&2
      tail -n 20 "$work/home/opx.err" >&2 || true
    fi
  fi
  exit "$status"
fi

scenario=${1:?usage: run.sh SCENARIO.py [PROGRAM]}
program=${2:-build/src/app/opx}
scenario=$(cd "$(dirname "$scenario")" && pwd)/$(basename "$scenario")

missing=()
for tool in Xvfb dbus-run-session dbus-send /usr/libexec/at-spi-bus-launcher /usr/libexec/at-spi2-registryd \
  "$python"; do
  command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
done
if [ "${#missing[@]}" -eq 0 ] && ! "$python" -c 'import pyatspi' 2>/dev/null; then
  missing+=("python3-pyatspi")
fi
if [ ! -x "$program" ]; then
  missing+=("$program")
fi
if [ "${#missing[@]}" -gt 0 ]; then
  echo "a11y: missing ${missing[*]} (scripts/setup installs the tools, scripts/build the program)" >&2
  if [ -n "${CI:-}" ] && [ "${CI}" != "0" ]; then
    exit 1
  fi
  exit 77
fi
program=$(cd "$(dirname "$program")" && pwd)/$(basename "$program")

work=$(mktemp -d "${TMPDIR:-/tmp}/opx-a11y.XXXXXX")
chmod 700 "$work"
mkdir -m 700 "$work/home"
xvfb_pid=""
cleanup() {
  local bus_pid
  bus_pid=$(cat "$work/bus.pid" 2>/dev/null || true)
  if [ -n "$bus_pid" ] && kill -0 "$bus_pid" 2>/dev/null; then
    kill "$bus_pid" 2>/dev/null || true
  fi
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  if [ -n "${OPX_A11Y_KEEP:-}" ]; then
    echo "a11y: kept $work" >&2
  else
    rm -rf "$work"
  fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Xvfb picks a free display itself and writes its number to the descriptor.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  if ! kill -0 "$xvfb_pid" 2>/dev/null; then
    echo "a11y: Xvfb did not start" >&2
    cat "$work/xvfb.log" >&2
    exit 1
  fi
  sleep 0.1
done
export DISPLAY=":$(head -n1 "$work/display")"
unset DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS WAYLAND_DISPLAY

start=$(date +%s%N)
status=0
# (The bus daemon's complaint that it may not raise its file limit is left out.)
dbus-run-session -- bash "$here/run.sh" --inner "$scenario" "$program" "$work" \
  2> >(grep -v --line-buffered 'Failed to set fd limit' >&2) || status=$?
elapsed=$((($(date +%s%N) - start) / 1000000))
result=passed
[ "$status" -eq 0 ] || result=failed
printf 'a11y: %s %s in %d.%03d s\n' "$(basename "$scenario")" "$result" $((elapsed / 1000)) $((elapsed % 1000)) >&2
exit "$status"
