#!/bin/sh
# Every link of a library or test program to a library of ours is one its code needs: some symbol
# that its objects leave undefined is defined by the linked library. A link made only for a
# header's inline code or constants (or for nothing) drags the library and its Qt modules in.
# usage: link_symbols.sh <build>/target_links.txt <nm>
#   each line: <target>|<linked target>|<linked library's file>|<object>|<object>...
set -eu
links=$1
nm=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The symbols a library defines for others, weak ones included: a caller that compiled its own
# copy of an inline function does not leave it undefined, one that needs the library's copy (a
# vtable, say) does.
defined() {
    "$nm" -P -g --defined-only "$1" 2>/dev/null |
        awk 'NF >= 2 && $2 ~ /^[TDBRSGICVWu]$/ { print $1 }' | sort -u
}

problems=0
checked=0
while IFS='|' read -r from to library objects; do
    [ -n "$from" ] || continue
    key=$(printf '%s' "$library" | tr '/' '_')
    [ -f "$work/$key" ] || defined "$library" >"$work/$key"
    printf '%s\n' "$objects" | tr '|' '\n' | while read -r object; do
        [ -n "$object" ] && "$nm" -P -u "$object"
    done | awk 'NF >= 2 { print $1 }' | sort -u >"$work/undefined"
    if [ ! -s "$work/$key" ]; then
        echo "$to: no symbols read from $library" >&2
        problems=$((problems + 1))
    elif [ -z "$(comm -12 "$work/undefined" "$work/$key" | head -n 1)" ]; then
        echo "$from links $to, but calls nothing it defines" >&2
        problems=$((problems + 1))
    fi
    checked=$((checked + 1))
done <"$links"

if [ "$checked" -eq 0 ]; then
    echo "no links read from $links" >&2
    exit 1
fi
if [ "$problems" -ne 0 ]; then
    exit 1
fi
echo "each of $checked links between our libraries and test programs is called through"
