#!/usr/bin/env bash
# --png of the Windows programs (the Windows Imaging Component's encoder) decodes to the pixels of
# the Linux programs' --png (libpng) of the same name, in every mode; the file is an 800 x 450
# RGB PNG, replaces an existing file whole, and a missing directory fails before the work.
source "$(dirname "$0")/../programs/lib.bash"
source "$(dirname "$0")/wine.bash"
command -v convert >/dev/null || { echo "SKIP: ImageMagick's convert decodes the PNGs (tools/install-deps)"; exit 0; }
pixels() { convert "$1" -depth 8 "rgb:$2"; }
images=0
for v in "${RUNNABLE[@]}"; do
  for view in "0 0" "3 37" "4 200" "7 90" "9 13"; do
    read -r mode step <<<"$view"
    status=0
    wine "$(exe "$v")" --headless model.3ds --mode "$mode" --step "$step" --png win.png 2>err || status=$?
    [ "$status" = 0 ] || { fail "facetlab-$v.exe --png, mode $mode: status $status: $(tr -d '\r' <err | head -2)"; continue; }
    "$(linux_program "$v")" --headless model.3ds --mode "$mode" --step "$step" --png linux.png
    pixels win.png win.rgb && pixels linux.png linux.rgb || { fail "a PNG of mode $mode does not decode"; continue; }
    cmp -s win.rgb linux.rgb || fail "facetlab-$v.exe's PNG of mode $mode at step $step decodes to other pixels"
    images=$((images + 1))
  done
done
# The header: 800 x 450, 8 bits per channel, RGB (colour type 2), not interlaced.
ihdr=$(head -c 29 win.png | tail -c 17 | od -An -tx1 | tr -d ' \n')
[ "$ihdr" = "4948445200000320000001c20802000000" ] || fail "the PNG header is $ihdr"
# An existing file is replaced whole and nothing is left beside it; a missing directory is refused.
mkdir out-dir
printf 'earlier' >out-dir/frame.png
wine "$(exe sse2)" --headless model.3ds --png out-dir/frame.png || fail "--png over a file ended with $?"
pixels out-dir/frame.png replaced.rgb && "$(linux_program sse2)" --headless model.3ds --png linux.png &&
  pixels linux.png linux.rgb && cmp -s replaced.rgb linux.rgb || fail "the replaced PNG is not the Linux program's"
[ "$(ls -A out-dir)" = frame.png ] || fail "the replacement left: $(ls -A out-dir)"
status=0
wine "$(exe sse2)" --headless model.3ds --png missing-dir/frame.png 2>err || status=$?
[ "$status" = 1 ] && tr -d '\r' <err | grep -qF -- "--png missing-dir/frame.png:" ||
  fail "--png into a missing directory: status $status: $(tr -d '\r' <err | head -2)"
echo "$images PNGs compared with the Linux programs' after decoding"
finish
