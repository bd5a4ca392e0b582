#!/usr/bin/env bash
# Remakes docs/screenshot.png: the real application under Xvfb, the reference show open, its first scene in the
# preview and its second live.
# Usage: bash tools/make-screenshot.sh [BUILD_DIR] [LANGUAGE]   (defaults: build, en)
# Needs xvfb-run, xdotool, ImageMagick and ffmpeg (tools/setup.sh installs them).
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build}" && pwd)
language=${2:-en}
out=$PWD/docs/screenshot.png
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The reference show with two stills made for it, and a settings store of its own for the interface language.
cp bench/render/reference.lmvx "$work/show.lmvx"
ffmpeg -v error -f lavfi -i "testsrc2=size=1280x720" -frames:v 1 "$work/still-a.png"
ffmpeg -v error -f lavfi -i "mandelbrot=size=1280x720" -frames:v 1 "$work/still-b.png"
mkdir -p "$work/config/KORVELLE" "$work/runtime"
chmod 700 "$work/runtime"
printf '[General]\nlanguage=%s\n' "$language" >"$work/config/KORVELLE/Lumivane by KORVELLE.conf"
mkdir -p docs

export XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime BUILD=$build WORK=$work OUT=$out
xvfb-run -a -s "-screen 0 1600x1000x24" bash -c '
    set -euo pipefail
    "$BUILD/app/lumivane" "$WORK/show.lmvx" >"$WORK/app.log" 2>&1 &
    app=$!
    # The splash shows for five seconds, then the main window.
    window=""
    for _ in $(seq 100); do
        window=$(xdotool search --onlyvisible --name "^show" 2>/dev/null | head -n 1) || true
        [ -n "$window" ] && break
        sleep 0.2
    done
    [ -n "$window" ] || { echo "the main window did not appear" >&2; kill "$app"; exit 1; }
    xdotool windowmove "$window" 0 0 windowsize "$window" 1440 860 || true
    sleep 1
    xdotool key --window "$window" F2   # scene 2 live while scene 1 stays in the preview
    sleep 1
    # A layer picked on the preview, so the inspector shows its editors.
    xdotool mousemove --window "$window" 508 330 click 1
    sleep 2
    import -window "$window" "$WORK/shot.png"
    kill "$app"
'
# Without the metadata that would change on every run.
convert-im6.q16 "$work/shot.png" -strip "$out"
echo "wrote $out ($(stat -c %s "$out") bytes)"
