#!/bin/sh
# Runs a command inside a fresh network namespace whose interfaces carry the
# IPv4 addresses a test asks for, so address-dependent code sees a known set
# of adapters and nothing leaves the namespace. Optionally the far ends of
# the veth pairs sit in a second, peer namespace, where a fake device runs.
#
#   testnet.sh [-a IFNAME=ADDR/PREFIX]... [-n IFNAME=ADDR/PREFIX]...
#              [-r PEER_COMMAND] -- COMMAND [ARG...]
#
# Each -a puts the address on IFNAME, one end of a veth pair (the other end is
# IFNAME-p, up and without address); a second -a for the same IFNAME adds a
# further address. Loopback is brought up. Both ends are up before COMMAND
# starts, so IFNAME is up, running, broadcast- and multicast-capable.
#
# Each -n moves IFNAME-p (the pair is made when IFNAME has no -a) into the
# peer namespace and puts the address on it there. -r runs PEER_COMMAND
# (through sh -c) in the peer namespace for as long as COMMAND runs; without
# it the peer namespace holds a sleeping process. COMMAND gets
# TESTNET_PEER_PID, a process in the peer namespace (/proc/PID/ns/net lets a
# thread join it), and the peer process is ended when COMMAND returns.
#
# Exit status: that of COMMAND; 77 when the namespace or the interfaces
# cannot be made here (no root, no user namespaces, no veth), so that callers
# can skip with a message.
set -u

fail() { echo "testnet: $*" >&2; exit 77; }

wait_up() {
    tries=0
    until ip -o link show "$1" 2>/dev/null | grep -q 'state UP'; do
        tries=$((tries + 1))
        [ $tries -le 50 ] || return 1
        sleep 0.1
    done
}

case "${1:-}" in
--inside)
    shift
    ;;
--peer)
    # The peer namespace: wait until the main side has moved the links in,
    # configure them, report back, then become the peer command.
    shift
    dir=$1
    command=$2
    shift 2
    read -r _ <"$dir/go" || exit 77
    ip link set lo up || { echo "failed" >"$dir/ready"; exit 77; }
    for spec in "$@"; do
        name=${spec%%=*}
        ip addr add "${spec#*=}" dev "$name-p" && ip link set "$name-p" up || {
            echo "failed" >"$dir/ready"
            exit 77
        }
    done
    echo "ok" >"$dir/ready"
    if [ -n "$command" ]; then
        exec sh -c "exec $command"
    fi
    exec sleep infinity
    ;;
*)
    if [ "$(id -u)" -eq 0 ]; then
        unshare -n true 2>/dev/null || fail "cannot create a network namespace"
        exec unshare -n -- "$0" --inside "$@"
    fi
    unshare -rn true 2>/dev/null || fail "cannot create a user and network namespace"
    exec unshare -rn -- "$0" --inside "$@"
    ;;
esac

ip link set lo up || fail "cannot bring up loopback"
interfaces=""
peer_specs=""
peer_command=""
make_pair() {
    if ! ip link show "$1" >/dev/null 2>&1; then
        ip link add "$1" type veth peer name "$1-p" || fail "cannot create veth $1"
        ip link set "$1-p" up || fail "cannot bring up $1-p"
        ip link set "$1" up || fail "cannot bring up $1"
        interfaces="$interfaces $1"
    fi
}
while [ $# -gt 0 ]; do
    case "$1" in
    -a | -n)
        [ $# -ge 2 ] || fail "$1 needs IFNAME=ADDR/PREFIX"
        name=${2%%=*}
        addr=${2#*=}
        [ -n "$name" ] && [ "$name" != "$2" ] || fail "bad interface spec '$2'"
        make_pair "$name"
        if [ "$1" = "-a" ]; then
            ip addr add "$addr" dev "$name" || fail "cannot add $addr to $name"
        else
            peer_specs="$peer_specs $name=$addr"
        fi
        shift 2
        ;;
    -r)
        [ $# -ge 2 ] || fail "-r needs a command"
        peer_command=$2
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
[ -z "$peer_command" ] || [ -n "$peer_specs" ] || fail "-r needs at least one -n"

peer_pid=""
if [ -n "$peer_specs" ]; then
    dir=$(mktemp -d) || fail "cannot make a temporary folder"
    mkfifo "$dir/go" "$dir/ready" || fail "cannot make fifos"
    # shellcheck disable=SC2086 # the specs hold no blanks
    unshare -n -- "$0" --peer "$dir" "$peer_command" $peer_specs &
    peer_pid=$!
    # The links may only move once the peer has left this namespace.
    own=$(readlink /proc/self/ns/net)
    tries=0
    while [ "$(readlink /proc/$peer_pid/ns/net 2>/dev/null)" = "$own" ]; do
        tries=$((tries + 1))
        [ $tries -le 100 ] || { kill "$peer_pid"; fail "the peer namespace did not appear"; }
        sleep 0.05
    done
    for spec in $peer_specs; do
        name=${spec%%=*}
        ip link set "$name-p" netns "$peer_pid" || { kill "$peer_pid"; fail "cannot move $name-p"; }
    done
    # Bounded, so a peer that died early cannot hang the fixture.
    timeout 10 sh -c 'echo go >"$1"' _ "$dir/go"
    state=$(timeout 10 cat "$dir/ready")
    rm -rf "$dir"
    [ "$state" = "ok" ] || { wait "$peer_pid"; fail "cannot set up the peer namespace"; }
fi

# Carrier comes up shortly after both ends are up.
for name in $interfaces; do
    wait_up "$name" || { [ -z "$peer_pid" ] || kill "$peer_pid"; fail "$name did not come up"; }
done

if [ -z "$peer_pid" ]; then
    exec "$@"
fi
TESTNET_PEER_PID=$peer_pid "$@"
status=$?
kill "$peer_pid" 2>/dev/null
wait "$peer_pid" 2>/dev/null
exit $status
