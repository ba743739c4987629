#!/usr/bin/env bash
# Fails when a folder includes a folder above it. The order is the README's
# layout table, top to bottom, up to `common/` (the folders after it, assets,
# tests, benchmarks and tools, are not part of the program's layers).
# Fails too when a part below the windows opens a box itself: those parts
# say what went wrong (a signal, a returned value) and the window shows it.
#
# Usage: tools/check-includes.sh        (from anywhere in the checkout)
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
cd "$repo"

mapfile -t order < <(
    sed -n '/^## Layout/,/^## /p' README.md |
        sed -n 's/^| `\([a-z]*\)\/` |.*/\1/p' |
        sed '/^common$/q')
if [ "${#order[@]}" -lt 2 ] || [ "${order[-1]}" != common ]; then
    echo "check-includes: the README's layout table was not found or does not end at common/" >&2
    exit 2
fi

declare -A rank
for i in "${!order[@]}"; do
    rank[${order[$i]}]=$i
done

bad=0
for folder in "${order[@]}"; do
    [ -d "$folder" ] || { echo "check-includes: $folder/ is in the README's table but not in the tree" >&2; bad=1; continue; }
    while IFS=: read -r file line text; do
        target=$(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([a-z]*\)\/.*/\1/p' <<< "$text")
        [ -n "$target" ] || continue
        [ -n "${rank[$target]+x}" ] || continue
        if [ "${rank[$target]}" -lt "${rank[$folder]}" ]; then
            echo "$file:$line: $folder/ includes $target/, a folder above it: $text"
            bad=1
        fi
    done < <(grep -rn --include='*.h' --include='*.cpp' '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$folder" || true)
done

# Every folder of the program is in the table.
for dir in */; do
    dir=${dir%/}
    case "$dir" in assets | tests | bench | tools | build* | node_modules) continue ;; esac
    if compgen -G "$dir/*.cpp" > /dev/null && [ -z "${rank[$dir]+x}" ]; then
        echo "check-includes: $dir/ holds sources but is not in the README's layout table"
        bad=1
    fi
done

# No box below the windows: neither the message-box seam (nor the guard
# that shows a handler's failure in one) nor Qt's own boxes.
quiet=(plant notify log display device settings)
while IFS= read -r hit; do
    echo "$hit: a part below the windows opens a box"
    bad=1
done < <(grep -rnE --include='*.h' --include='*.cpp' \
    '#[[:space:]]*include[[:space:]]*["<](common/MessageBoxes\.h|common/Guard\.h|QMessageBox)|QMessageBox::|MessageBoxes::|\bguarded\(' \
    "${quiet[@]}" || true)

if [ "$bad" -eq 0 ]; then
    echo "check-includes: ${#order[@]} folders, no include runs upward (${order[*]}); no box in ${quiet[*]}"
fi
exit "$bad"
