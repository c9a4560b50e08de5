#!/usr/bin/env bash
# Applies the project's patches to a fetched source tree. Idempotent: a patch
# that is already in the tree is left alone.
#
#   apply-patches.sh TREE PATCH_DIR
set -euo pipefail

tree=$1 patches=$2

for p in "$patches"/*.patch; do
    [ -f "$p" ] || continue
    if patch -d "$tree" -p1 -R --dry-run -s -f < "$p" >/dev/null 2>&1; then
        continue
    fi
    echo "patching $(basename "$tree"): $(basename "$p")" >&2
    patch -d "$tree" -p1 -N -s < "$p"
done
