#!/usr/bin/python3
"""A standard WebSocket client against the library's listener.

    ws_python_peer.py PORT            text and binary messages of 3, 126 and
                                      70 KB bytes, each whole in one frame
    ws_python_peer.py PORT fragments  a 1,000,000-byte binary message in
                                      64 KiB fragments and a text message in
                                      three, with pings between fragments

Expects every message back (the test's listener echoes them as binary
frames), then closes. Keepalive pings are off: the listener answers no ping.
Prints OK and exits 0 on success; any failure raises and exits non-zero.
"""
import asyncio
import sys

import websockets


def pattern(n, seed):
    return bytes((i * 7 + seed) & 0xFF for i in range(n))


MESSAGES = [
    "abc",
    pattern(3, 1),
    "t" * 126,
    pattern(126, 2),
    "x" * (70 * 1024),
    pattern(70 * 1024, 3),
]


BIG = pattern(1000000, 5)
TEXT_PIECES = ["frag-one ", "frag-two ", "frag-three"]


async def fragmented(ws, pieces):
    """Sends one message as fragments, a ping after the first."""

    async def gen():
        for i, p in enumerate(pieces):
            yield p
            if i == 0:
                fragmented.pings += 1
                await ws.ping(b"ping-%02d" % fragmented.pings)

    await ws.send(gen())


fragmented.pings = 0


async def expect_echoes(ws, wanted):
    for m in wanted:
        got = await asyncio.wait_for(ws.recv(), 10)
        want = m.encode() if isinstance(m, str) else m
        if got != want:
            raise SystemExit("echo differs: %d bytes back for %d sent" % (len(got), len(want)))


async def main(port, mode):
    uri = "ws://127.0.0.1:%d/chat" % port
    async with websockets.connect(uri, ping_interval=None, close_timeout=2, max_size=1 << 20) as ws:
        if mode == "fragments":
            await fragmented(ws, [BIG[i : i + 65536] for i in range(0, len(BIG), 65536)])
            await expect_echoes(ws, [BIG])
            await fragmented(ws, TEXT_PIECES)
            await expect_echoes(ws, ["".join(TEXT_PIECES)])
        else:
            for m in MESSAGES:
                await ws.send(m)
            await expect_echoes(ws, MESSAGES)
        print("OK", flush=True)


if __name__ == "__main__":
    asyncio.run(main(int(sys.argv[1]), sys.argv[2] if len(sys.argv) > 2 else ""))
