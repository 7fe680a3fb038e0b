#!/usr/bin/env bash
# Fails on an include that points up the layers of the tree:
# platform < engine < runtime < script < screens < program. Tools, tests and
# benchmarks sit above them all and may include anything. Outside platform/
# no SDL, FreeType, fontconfig or FFmpeg header is included either.
# Usage: check_layers.sh [ROOT] (default: the tree this script is in).
set -euo pipefail
root=${1:-"$(dirname "$0")/.."}
cd "$root"

status=0
for layer in platform engine runtime script screens program; do
  [ -d "$layer" ] || continue
  while IFS= read -r file; do
    awk -v file="$file" -v layer="$layer" '
      BEGIN {
        n = split("platform engine runtime script screens program tools tests bench", names, " ")
        for (i = 1; i <= n; i++) rank[names[i]] = i
      }
      /^[ \t]*#[ \t]*include[ \t]*"/ {
        target = $0
        sub(/^[^"]*"/, "", target)
        sub(/".*$/, "", target)
        top = target
        sub(/\/.*$/, "", top)
        if ((top in rank) && rank[top] > rank[layer]) {
          printf "%s:%d: %s is below %s/ and includes \"%s\"\n", file, FNR, layer, top, target
          bad = 1
        }
      }
      /^[ \t]*#[ \t]*include[ \t]*</ && layer != "platform" {
        if ($0 ~ /<(SDL|SDL2\/|ft2build|freetype|fontconfig|libav|libsw)/) {
          printf "%s:%d: only platform/ includes the system libraries: %s\n", file, FNR, $0
          bad = 1
        }
      }
      END { exit bad }
    ' "$file" || status=1
  done < <(find "$layer" -type f \( -name '*.h' -o -name '*.cpp' \) | sort)
done
[ "$status" -eq 0 ] && echo "layers: no upward include"
exit "$status"
