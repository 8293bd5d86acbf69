#!/bin/sh
# Renders the screen gallery twice, with the plain FreeType rasteriser
# (gallery) and with the same rasteriser behind the glyph cache
# (gallery_cached), and compares every picture byte for byte.
#
#   bench/gallery_cache_check.sh <native build directory>
#
# Exit status 0 when every PNG is identical, 1 otherwise.
set -eu
build=${1:?usage: gallery_cache_check.sh <native build directory>}
ninja -C "$build" gallery gallery_cached >/dev/null
data="$build/data-out"
[ -d "$data" ] || data=$(find "$build" -maxdepth 3 -type d -name data-out | head -n 1)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/plain" "$work/cached"
"$build/bin/gallery" "$data" "$work/plain" "$work/plain.md"
"$build/bin/gallery_cached" "$data" "$work/cached" "$work/cached.md"
count=0
differ=0
for f in "$work/plain"/*.png; do
  name=$(basename "$f")
  count=$((count + 1))
  if ! cmp -s "$f" "$work/cached/$name"; then
    echo "DIFFERS: $name"
    differ=$((differ + 1))
  fi
done
extra=$(ls "$work/cached" | wc -l)
echo "$count pictures compared, $differ differ ($extra pictures from the cached gallery)"
[ "$differ" -eq 0 ] && [ "$extra" -eq "$count" ] && [ "$count" -gt 0 ]
