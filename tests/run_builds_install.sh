#!/bin/sh
# `cmake --install` right after tools/run finds everything it installs:
# tools/run's build covers every target the install rules name.
#   run_builds_install.sh SOURCE
set -eu
source_dir=$1
fail() { echo "FAIL: $*" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

grep -qx 'pelmora_build_release "$build"' "$source_dir/tools/run" || fail "tools/run does not build with pelmora_build_release"
if grep -v '^#' "$source_dir/tools/run" | grep -q 'cmake --build'; then fail "tools/run builds on its own"; fi

# What tools/run asks cmake to build, without building it.
targets=$(bash -c '
    source "$1/tools/deps.sh"
    cmake() { shift 2; while [ $# -gt 0 ]; do [ "$1" = --target ] && { shift; echo "$1"; }; shift; done; }
    pelmora_build_release BUILD' sh "$source_dir")

# What the install rules install, in the tree tools/run configures.
bash -c 'source "$1/tools/deps.sh"; pelmora_configure_release "$1" "$2"' sh "$source_dir" "$work/build"
installed=$(grep -rhoE 'TYPE (EXECUTABLE|SHARED_LIBRARY|STATIC_LIBRARY) FILES "[^"]*"' "$work/build" \
                --include=cmake_install.cmake | sed 's/.*FILES "\(.*\)"/\1/' | xargs -n1 basename | sort -u)
[ -n "$installed" ] || fail "no installed targets found"

if [ -n "$targets" ]; then
    for name in $installed; do
        echo "$targets" | grep -qx "$name" || fail "tools/run builds only: $(echo $targets); the install needs $name"
    done
else
    # The default target: each installed one must be part of it.
    makefile="$work/build/CMakeFiles/Makefile2"
    [ -f "$makefile" ] || { echo "not a Makefile build: the default target is taken to build all"; exit 0; }
    for name in $installed; do
        grep -Eq "^[^ ]*all: [^ ]*CMakeFiles/$name\.dir/all\$" "$makefile" \
            || fail "$name is installed but not part of the default target"
    done
fi
echo "tools/run builds what the install needs: $(echo $installed)"
