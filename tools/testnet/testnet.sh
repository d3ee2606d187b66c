#!/bin/sh
# Runs a command inside a fresh network namespace whose interfaces carry the
# IPv4 addresses a test asks for, so address-dependent code sees a known set
# of adapters and nothing leaves the namespace.
#
#   testnet.sh [-a IFNAME=ADDR/PREFIX]... -- COMMAND [ARG...]
#
# Each -a puts the address on IFNAME, one end of a veth pair (the other end is
# IFNAME-p, up and without address); a second -a for the same IFNAME adds a
# further address. Loopback is brought up. Both ends are up before COMMAND
# starts, so IFNAME is up, running, broadcast- and multicast-capable.
#
# Exit status: that of COMMAND; 77 when the namespace or the interfaces
# cannot be made here (no root, no user namespaces, no veth), so that callers
# can skip with a message.
set -u

if [ "${1:-}" != "--inside" ]; then
    if [ "$(id -u)" -eq 0 ]; then
        unshare -n true 2>/dev/null || { echo "testnet: cannot create a network namespace" >&2; exit 77; }
        exec unshare -n -- "$0" --inside "$@"
    fi
    unshare -rn true 2>/dev/null || { echo "testnet: cannot create a user and network namespace" >&2; exit 77; }
    exec unshare -rn -- "$0" --inside "$@"
fi
shift

fail() { echo "testnet: $*" >&2; exit 77; }

ip link set lo up || fail "cannot bring up loopback"
interfaces=""
while [ $# -gt 0 ]; do
    case "$1" in
    -a)
        [ $# -ge 2 ] || fail "-a needs IFNAME=ADDR/PREFIX"
        name=${2%%=*}
        addr=${2#*=}
        [ -n "$name" ] && [ "$name" != "$2" ] || fail "bad interface argument '$2'"
        if ! ip link show "$name" >/dev/null 2>&1; then
            ip link add "$name" type veth peer name "$name-p" || fail "cannot create veth $name"
            ip link set "$name-p" up || fail "cannot bring up $name-p"
            ip link set "$name" up || fail "cannot bring up $name"
            interfaces="$interfaces $name"
        fi
        ip addr add "$addr" dev "$name" || fail "cannot add $addr to $name"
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

# Carrier comes up shortly after both ends are up.
for name in $interfaces; do
    tries=0
    until ip -o link show "$name" | grep -q 'state UP'; do
        tries=$((tries + 1))
        [ $tries -le 50 ] || fail "$name did not come up"
        sleep 0.1
    done
done

exec "$@"
