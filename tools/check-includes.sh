#!/usr/bin/env bash
# Fails when a folder includes a folder above it. The order is the README's
# layout table, top to bottom, up to `common/` (the folders after it, assets,
# tests, benchmarks and tools, are not part of the program's layers).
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

if [ "$bad" -eq 0 ]; then
    echo "check-includes: ${#order[@]} folders, no include runs upward (${order[*]})"
fi
exit "$bad"
