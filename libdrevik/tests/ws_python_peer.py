#!/usr/bin/python3
"""A standard WebSocket client against the library's listener.

Sends text and binary messages of 3, 126 and 70 KB bytes, expects each back
(the test's listener echoes them as binary frames), then closes. Keepalive
pings are off: the listener answers no ping. Prints OK and exits 0 on
success; any failure raises and exits non-zero.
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


async def main(port):
    uri = "ws://127.0.0.1:%d/chat" % port
    async with websockets.connect(uri, ping_interval=None, close_timeout=2, max_size=1 << 20) as ws:
        for m in MESSAGES:
            await ws.send(m)
        for m in MESSAGES:
            got = await asyncio.wait_for(ws.recv(), 10)
            want = m.encode() if isinstance(m, str) else m
            if got != want:
                raise SystemExit("echo differs: %d bytes back for %d sent" % (len(got), len(want)))
        print("OK", flush=True)


if __name__ == "__main__":
    asyncio.run(main(int(sys.argv[1])))
