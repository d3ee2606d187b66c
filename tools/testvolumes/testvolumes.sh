#!/bin/sh
# Runs a command inside a private mount namespace in which tmpfs volumes of
# exact sizes are mounted, so disk-space code sees volumes it can fill and
# measure without touching the machine's own disks.
#
#   testvolumes.sh -b BASE [-v NAME=SIZE]... -- COMMAND [ARG...]
#
# BASE, an existing folder (a test's temporary folder), gets a small tmpfs
# of its own first, so nothing is written to the real folder; each -v then mounts a tmpfs of SIZE (a tmpfs
# size such as 3072M) on BASE/NAME. The namespace is private: the mounts go
# away with COMMAND and are never seen outside. TESTVOLUMES_BASE names BASE
# for COMMAND. Not root: a user namespace is made as well.
#
# Exit status: that of COMMAND; 77 when the namespace or the mounts cannot
# be made here, so that callers can skip with a message.
set -u

if [ "${1:-}" != "--inside" ]; then
    if [ "$(id -u)" -eq 0 ]; then
        unshare --mount --propagation private true 2>/dev/null ||
            { echo "testvolumes: cannot create a mount namespace" >&2; exit 77; }
        exec unshare --mount --propagation private -- "$0" --inside "$@"
    fi
    unshare -r --mount --propagation private true 2>/dev/null ||
        { echo "testvolumes: cannot create a user and mount namespace" >&2; exit 77; }
    exec unshare -r --mount --propagation private -- "$0" --inside "$@"
fi
shift

fail() { echo "testvolumes: $*" >&2; exit 77; }

base=
based=0
mountbase() {
    [ $based -eq 1 ] && return
    [ -n "$base" ] || fail "-b BASE is needed"
    [ -d "$base" ] || fail "no folder $base"
    mount -t tmpfs -o size=1M,mode=0755 testvolumes-base "$base" || fail "cannot mount a tmpfs on $base"
    based=1
}
while [ $# -gt 0 ]; do
    case "$1" in
    -b)
        [ $# -ge 2 ] || fail "-b needs a folder"
        [ $based -eq 0 ] || fail "-b must come before -v"
        base=$2
        shift 2
        ;;
    -v)
        [ $# -ge 2 ] || fail "-v needs NAME=SIZE"
        name=${2%%=*}
        size=${2#*=}
        [ -n "$name" ] && [ "$name" != "$2" ] && [ -n "$size" ] || fail "bad volume argument '$2'"
        case "$name" in */* | . | ..) fail "bad volume name '$name'" ;; esac
        mountbase
        mkdir -p "$base/$name" || fail "cannot make $base/$name"
        mount -t tmpfs -o "size=$size,mode=0777" "testvolume-$name" "$base/$name" ||
            fail "cannot mount a tmpfs of $size on $base/$name"
        shift 2
        ;;
    --)
        shift
        break
        ;;
    *)
        fail "unknown option '$1'"
        ;;
    esac
done
[ $# -gt 0 ] || fail "no command given"
mountbase

TESTVOLUMES_BASE=$base
export TESTVOLUMES_BASE
exec "$@"
