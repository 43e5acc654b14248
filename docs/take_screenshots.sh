#!/bin/sh
# Retakes the pictures of the user guides: starts the program of a build beside the simulated
# service box under Xvfb, selects the timer mode, sets the four times and captures the window, then
# runs the production mode for a few luminaires of a fast line, opens File > History… over them and
# a few more recorded luminaires (with the run's pace) and File > Whole year… at London and
# captures those windows, once in English and once in German (Berlin's time zone, the language's
# regional settings); then the main window at 150 % on a 1920 x 1080 screen and the main and
# whole-year windows under GTK's dark theme (needs qt6-gtk-platformtheme); with a Windows build,
# the main window under Wine.
# usage: docs/take_screenshots.sh [build dir] [Windows build dir]
#        (needs xvfb, xauth, x11-utils, xdotool, imagemagick, sqlite3)
set -e
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
for tool in xvfb-run xdpyinfo xwininfo xdotool import sqlite3; do
    command -v $tool >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$build/bin/KravixTool" "$build/bin/libKravixDLL.so" "$work/"
# The simulated box's line, as a line engineer's: each luminaire taken away a second after its
# blink, the next one a second later.
printf '[Line]\nRemoveAfterBlinkSeconds=1\nGapSeconds=1\n' > "$work/KravixSim.ini"

cat > "$work/capture.sh" <<'INNER'
#!/bin/sh
# Runs inside xvfb-run: $1, $2 and $3 are the pictures to write (main window, whole year,
# history). No window manager, so no title bar.
cd "$(dirname "$0")"
for i in $(seq 1 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.2; done
./KravixTool &
pid=$!
for i in $(seq 1 50); do xwininfo -name "Kravix Tool" >/dev/null 2>&1 && break; sleep 0.2; done
sleep 2
# The window is centred on the screen: positions below are relative to its top-left corner.
wid=$(xdotool search --name "^Kravix Tool$" | head -n 1)
xdotool mousemove --window "$wid" 72 371 click 1   # Reduction by Timer
sleep 1
drag() {
    xdotool mousemove --window "$wid" 103 "$1" mousedown 1; sleep 0.2
    xdotool mousemove --window "$wid" "$2" "$1"; sleep 0.2; xdotool mouseup 1; sleep 0.5
}
drag 461 174   # reduction 1 start
drag 526 245   # reduction 1 end
drag 589 146   # reduction 2 start
drag 653 188   # reduction 2 end
sleep 1
import -window "Kravix Tool" -strip "$1"
# A short production run on the fast line (a 500 ms cycle), so that the History window shows its
# pace; the status window stands over the middle of the main window, clear of the buttons.
xdotool mousemove --window "$wid" 666 654 click 1; sleep 12   # permanent parametrisation start
xdotool mousemove --window "$wid" 666 690 click 1; sleep 3    # permanent parametrisation stop
xdotool key Escape; sleep 1                                   # the report is not saved
# File > History… over forty luminaires of the last half hour (the program made the file at start).
sqlite3 KravixHistory.db "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE
  i < 40) INSERT INTO history (id, time_utc, station, operation, gtin, serial, eeprom, result,
  message, verified) SELECT lower(hex(randomblob(16))), strftime('%Y-%m-%dT%H:%M:%fZ', 'now',
  '-' || (i * 41) || ' seconds'), 'Line 1', 'production', 4052899000017, 100840 - i,
  'FE 7F 3F 00 00 00 00 00 40', CASE WHEN i % 13 = 0 THEN 9 ELSE 0 END, CASE WHEN i % 13 = 0
  THEN 'Verification failed' ELSE 'OK' END, CASE WHEN i % 13 = 0 THEN 0 ELSE 1 END FROM n"
xdotool mousemove --window "$wid" 18 10 click 1; sleep 0.5
xdotool key Down Down Down Return; sleep 3
history=$(xdotool search --name "^(History|Historie)$" | head -n 1)
import -window "$history" -strip "$3"
xdotool mousemove --window "$history" 1128 577 click 1; sleep 1   # Close
# File > Whole year…: the fourth entry of the first menu.
xdotool mousemove --window "$wid" 18 10 click 1; sleep 0.5
xdotool key Down Down Down Down Return; sleep 2
year=$(xdotool search --name "^(Whole year|Ganzes Jahr)$" | head -n 1)
# Point at a night in December for its times.
xdotool mousemove --window "$year" 985 300; sleep 1
import -window "$year" -strip "$2"
kill $pid
wait $pid || true
INNER
chmod +x "$work/capture.sh"

for language in English Deutsch; do
    printf '[General]\nLanguage=%s\nProductionCycleMilliseconds=500\nStation=Line 1\nYearPlace=London\nYearLatitude=51.5083\nYearLongitude=-0.1253\nYearTimeZone=Europe/London\n' \
        "$language" > "$work/Kravix_Tool.ini"
    name=main_window.png year=year_view.png history=history.png locale=en_GB.UTF-8
    [ "$language" = Deutsch ] &&
        name=main_window_ger.png year=year_view_ger.png history=history_ger.png locale=de_DE.UTF-8
    rm -f "$work/KravixHistory.db"*
    TZ=Europe/Berlin LC_ALL=$locale xvfb-run -a -s "-screen 0 1280x1024x24" "$work/capture.sh" \
        "$here/images/$name" "$here/images/$year" "$here/images/$history"
    echo "$here/images/$name $here/images/$year $here/images/$history"
done

# Large screens and dark themes: the main window at 150 % on a 1920 x 1080 laptop screen (shrunk
# to the screen, the editor scrolls) and the main and whole-year windows under GTK's dark theme.
cat > "$work/capture_screens.sh" <<'INNER'
#!/bin/sh
# Runs inside xvfb-run: $1 the main window's picture, $2 (optional) the whole year's.
cd "$(dirname "$0")"
for i in $(seq 1 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.2; done
./KravixTool &
pid=$!
for i in $(seq 1 50); do xwininfo -name "Kravix Tool" >/dev/null 2>&1 && break; sleep 0.2; done
sleep 2
import -window "Kravix Tool" -strip "$1"
if [ -n "$2" ]; then
    wid=$(xdotool search --name "^Kravix Tool$" | head -n 1)
    xdotool mousemove --window "$wid" 18 10 click 1; sleep 0.5
    xdotool key Down Down Down Down Return; sleep 2
    year=$(xdotool search --name "^(Whole year|Ganzes Jahr)$" | head -n 1)
    xdotool mousemove --window "$year" 985 300; sleep 1
    import -window "$year" -strip "$2"
fi
kill $pid
wait $pid || true
INNER
chmod +x "$work/capture_screens.sh"
for language in English Deutsch; do
    printf '[General]\nLanguage=%s\nYearPlace=London\nYearLatitude=51.5083\nYearLongitude=-0.1253\nYearTimeZone=Europe/London\n' \
        "$language" > "$work/Kravix_Tool.ini"
    suffix="" locale=en_GB.UTF-8
    [ "$language" = Deutsch ] && suffix=_ger locale=de_DE.UTF-8
    rm -f "$work/KravixHistory.db"*
    TZ=Europe/Berlin LC_ALL=$locale QT_SCALE_FACTOR=1.5 \
        xvfb-run -a -s "-screen 0 1920x1080x24" "$work/capture_screens.sh" \
        "$here/images/main_window_150$suffix.png"
    rm -f "$work/KravixHistory.db"*
    TZ=Europe/Berlin LC_ALL=$locale QT_QPA_PLATFORMTHEME=gtk3 GTK_THEME=Adwaita:dark \
        xvfb-run -a -s "-screen 0 1280x1024x24" "$work/capture_screens.sh" \
        "$here/images/main_window_dark$suffix.png" "$here/images/year_view_dark$suffix.png"
    echo "$here/images/main_window_150$suffix.png $here/images/main_window_dark$suffix.png" \
        "$here/images/year_view_dark$suffix.png"
done

# The Windows pictures, from a Windows build (scripts/build-windows.sh): the program installed as a
# user gets it, beside its simulated box, under Wine on a virtual X server, in a Wine prefix of its
# own. usage: docs/take_screenshots.sh BUILD WINDOWS_BUILD (e.g. build-win-x86_64)
windows_build=${2:-}
[ -n "$windows_build" ] || exit 0
windows_build=$(cd "$windows_build" && pwd)
cat > "$work/capture_windows.sh" <<'INNER'
#!/bin/sh
# Runs inside xvfb-run: $1 the Windows build, $2 the language, $3 the picture.
app=$(mktemp -d)
export WINEPREFIX="$app/prefix" WINEDEBUG=-all KX_WINE_DEPLOYED=1
cmake --install "$1" --prefix "$app/Kravix Tool" >/dev/null
printf '[General]\nLanguage=%s\nSound=0\n' "$2" >"$app/Kravix Tool/Kravix_Tool.ini"
unset QT_QPA_PLATFORM
"$1/wine-run.sh" "$app/Kravix Tool/KravixTool.exe" >/dev/null 2>&1 &
for i in $(seq 1 300); do
    wid=$(xdotool search --onlyvisible --name "^Kravix Tool$" 2>/dev/null | head -n 1)
    [ -n "$wid" ] && break
    sleep 0.2
done
sleep 3
import -window "$wid" "$3"
wineserver -k
rm -rf "$app"
INNER
chmod +x "$work/capture_windows.sh"
for language in English Deutsch; do
    name=windows.png
    [ "$language" = Deutsch ] && name=windows_ger.png
    xvfb-run -a -s "-screen 0 1280x1024x24" "$work/capture_windows.sh" "$windows_build" \
        "$language" "$here/images/$name"
    echo "$here/images/$name"
done
