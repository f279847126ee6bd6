#!/usr/bin/env bash
# Makes the thumbnail test's pictures with ImageMagick in a folder of this run, then runs the
# test program under wine with FERRY_THUMB_FIXTURES naming that folder.
set -euo pipefail
program=$1
root=$(cd "$(dirname "$0")/../.." && pwd)
dir=$(mktemp -d /tmp/ferry-thumbs.XXXXXX)
trap 'rm -rf "$dir"' EXIT
convert -size 400x200 xc:red "$dir/landscape.jpg"
convert -size 300x100 xc:'rgba(0,160,0,0.8)' "$dir/wide.png"
convert -size 40x20 xc:blue "$dir/small.gif"
convert -size 100x200 xc:red "$dir/tall.bmp"
convert -size 400x300 xc:'rgb(0,160,0)' "$dir/scan.tif"
convert -size 400x100 xc:red -size 400x100 xc:blue -append "$dir/plain.jpg"
cp "$dir/plain.jpg" "$dir/oriented.jpg"
python3 "$root/tests/e2e/ferry_e2e.py" orient "$dir/plain.jpg" 1
python3 "$root/tests/e2e/ferry_e2e.py" orient "$dir/oriented.jpg" 6
convert -size 400x100 xc:red -size 400x100 xc:blue -append -orient RightTop "$dir/oriented.tif"
head -c 3000 /dev/urandom > "$dir/corrupt.jpg"
convert -size 300x300 plasma:fractal "$dir/whole.png"
head -c 400 "$dir/whole.png" > "$dir/truncated.png"
echo "not a picture" > "$dir/notes.txt"
FERRY_THUMB_FIXTURES="Z:${dir//\//\\}" exec "$root/scripts/wine-run" "$program"
