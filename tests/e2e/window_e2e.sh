#!/usr/bin/env bash
# The window as a user meets it: the built corvalis on a real X server (Xvfb)
# under a real window manager (openbox), driven by real mouse and keyboard
# events (xdotool), with a file dropped through the desktop's drag and drop
# and the clipboard read back (xclip).
#   window_e2e.sh CORVALIS DRAG_SOURCE WORK_FOLDER
# WORK_FOLDER is emptied and keeps the images, the saved lists, the logs and
# the last screenshot, window_e2e.png. Exits 77, saying why in one line,
# where no X server can be started.
set -euo pipefail

corvalis="$1"
drag_source="$2"
work="$3"

rm -rf "$work"
mkdir -p "$work/start" "$work/images" "$work/dropped" "$work/bin"

for tool in openbox xdotool xclip xprop import iconv; do
  if ! command -v "$tool" >/dev/null; then
    echo "FAILED: $tool is missing; scripts/setup.sh installs it"
    exit 1
  fi
done
if ! command -v Xvfb >/dev/null; then
  echo "SKIPPED: no X server can be started here (Xvfb is not installed)"
  exit 77
fi

pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
    wait "${pids[i]}" 2>/dev/null || true
  done
}
trap cleanup EXIT

screenshot() {
  import -window root "$work/window_e2e.png" 2>/dev/null || true
}

fail() {
  echo "FAILED: $*"
  for w in $(app_windows); do echo "  window $w: $(xdotool getwindowname "$w")"; done
  screenshot
  echo "screenshot: $work/window_e2e.png"
  exit 1
}

# Polls a command for up to ten seconds.
wait_for() {
  local what="$1"
  shift
  for _ in $(seq 100); do
    if "$@"; then return 0; fi
    sleep 0.1
  done
  fail "$what"
}

# --- A display and a window manager -----------------------------------------

# Xvfb picks a free display and names it once it accepts clients.
Xvfb -displayfd 3 -screen 0 1024x768x24 -dpi 96 -nolisten tcp \
  3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  kill -0 "${pids[0]}" 2>/dev/null || break
  sleep 0.1
done
if [ ! -s "$work/display" ]; then
  echo "SKIPPED: no X server can be started here: $(tail -n 1 "$work/xvfb.log")"
  exit 77
fi
export DISPLAY=":$(head -n 1 "$work/display")"
unset XAUTHORITY WAYLAND_DISPLAY

HOME="$work" openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
wait_for "openbox did not start" wm_running

# --- Fixtures -----------------------------------------------------------------

# Two BSR.W calls that lead to 0x10: at 0x0C (displacement 2) and at 0
# (displacement 0x0E).
calls="$work/images/calls.bin"
head -c 32 /dev/zero >"$calls"
printf '\x61\x00\x00\x0e' | dd of="$calls" bs=1 seek=0 conv=notrunc status=none
printf '\x61\x00\x00\x02' | dd of="$calls" bs=1 seek=12 conv=notrunc status=none
# "Указатели:" in Windows-1251, then the two lines, each ended by CR LF.
printf '\xd3\xea\xe0\xe7\xe0\xf2\xe5\xeb\xe8:\r\n$ 0000000C  (61 00 00 02)\r\n$ 00000000  (61 00 00 0E)\r\n' \
  >"$work/expected_calls.txt"

# 100 stored 32-bit distances to 0x190, one every 4 bytes below it: a list
# longer than the window.
dropped="$work/dropped/образ для списка.bin"
: >"$dropped"
for k in $(seq 100 -1 1); do
  distance=$((4 * k))
  printf "\\x00\\x00\\x$(printf %02x $((distance >> 8)))\\x$(printf %02x $((distance & 255)))" \
    >>"$dropped"
done

# A desktop on which no browser takes a page.
printf '#!/bin/sh\necho "xdg-open: no method available for opening $1" >&2\nexit 3\n' \
  >"$work/bin/xdg-open"
chmod +x "$work/bin/xdg-open"

# --- The window -----------------------------------------------------------------

(cd "$work/start" && PATH="$work/bin" exec "$corvalis") >"$work/corvalis.log" 2>&1 &
app=$!
pids+=("$app")

app_windows() { xdotool search --onlyvisible --pid "$app" 2>/dev/null || true; }
window_count_is() { [ "$(app_windows | wc -l)" -eq "$1" ]; }
# A message box is the program's second window.
box_shown() { window_count_is 2; }
no_box_shown() { window_count_is 1; }
# Clicks at a point of the window, in its own pixels.
click() { xdotool mousemove --window "$main" "$1" "$2" click "${3:-1}"; }
# Closes the box on screen with its OK button's key.
close_box() {
  wait_for "$1: no box was shown" box_shown
  xdotool key Return
  wait_for "$1: the box did not close" no_box_shown
}

wait_for "the window did not appear" window_count_is 1
main="$(app_windows)"
[[ "$(xdotool getwindowname "$main")" == *" Corvalis" ]] || fail "the window's caption does not end in Corvalis"
xdotool windowactivate --sync "$main"

# A page no browser takes: a box names its address.
click 60 151 # Label10, "Инструкция"
close_box "instructions link without a browser"

# Button2: the file chosen by typing its full path and Return, the way the
# dialog's completion list shows up.
click 56 418
wait_for "the file dialog did not open" window_count_is 2
xdotool type --delay 25 "$calls"
sleep 0.5
xdotool key Return
# Nothing of the dialog may stay: no window and no completion list.
wait_for "the file dialog did not close" window_count_is 1
sleep 1
window_count_is 1 || fail "a window of the file dialog stayed: $(app_windows | xargs)"

# The address through the field's filter: the x of "0x10" is dropped. Enter
# moves to Button1, a second Enter runs the subroutine-call search.
click 90 47 # Edit1, right of its text
xdotool key BackSpace BackSpace
xdotool type --delay 25 "0x10"
xdotool key Return Return
close_box "the subroutine-call search's count message"

click 60 80 # Button3, "Сохранить"
close_box "the save confirmation"
cmp "$work/images/Point.txt" "$work/expected_calls.txt" ||
  fail "Point.txt is not the list of the two calls"

# Drop a file from another program.
"$drag_source" "$dropped" >"$work/drag_source.log" 2>&1 &
source_pid=$!
pids+=("$source_pid")
source_window="$(xdotool search --sync --onlyvisible --pid "$source_pid" 2>/dev/null | head -n 1)"
xdotool windowactivate --sync "$source_window"
xdotool mousemove --window "$source_window" 80 40 mousedown 1
sleep 0.3
for step in 1 2 3 4 5; do
  xdotool mousemove --window "$main" $((40 * step)) $((40 * step + 50))
  sleep 0.1
done
xdotool mousemove --window "$main" 230 250
sleep 0.3
xdotool mouseup 1
dropped_file_taken() { grep -q "drop action 1" "$work/drag_source.log"; }
wait_for "the window refused the dropped file" dropped_file_taken
xdotool windowactivate --sync "$main"

# The dropped file is searched and its list saved beside it.
click 90 47
xdotool key BackSpace BackSpace BackSpace
xdotool type --delay 25 "190"
click 432 366 # Button6, the 32-bit displacement search
close_box "the 32-bit displacement search's count message"
click 60 80
close_box "the save confirmation after the drop"
[ -f "$work/dropped/Point.txt" ] || fail "the list was not saved beside the dropped file"
[ "$(wc -l <"$work/dropped/Point.txt")" -eq 101 ] || fail "the saved list does not hold 100 lines"

# The list is longer than its area: the wheel scrolls it, and the context
# menu copies it whole, as UTF-8 with LF line ends.
xdotool mousemove --window "$main" 200 200 click 5 click 5 click 5
click 200 60 3
sleep 0.5
xdotool key Down Down Return
sleep 0.5
xclip -selection clipboard -o >"$work/clipboard.txt" || fail "the clipboard holds no text"
iconv -f CP1251 -t UTF-8 "$work/dropped/Point.txt" | tr -d '\r' | head -c -1 >"$work/expected_clipboard.txt"
cmp "$work/clipboard.txt" "$work/expected_clipboard.txt" ||
  fail "the clipboard does not hold the whole list"

screenshot

# Closing the window ends the program at once, with exit code 0.
xdotool windowactivate --sync "$main" key alt+F4
status=0
for _ in $(seq 100); do
  kill -0 "$app" 2>/dev/null || break
  sleep 0.1
done
wait "$app" || status=$?
[ "$status" -eq 0 ] || fail "corvalis ended with exit code $status"
echo "PASSED: screenshot in $work/window_e2e.png"
