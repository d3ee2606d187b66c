#!/usr/bin/python3
"""The project's RTSP peer: GStreamer's RTSP server on 127.0.0.1.

    rtsp_peer.py --auth none|basic|digest [--user U] [--password P] [--account U P]...
                 [--mount PATH[=STREAM]]... [--port PORT]

Binds 127.0.0.1 on PORT (default 0: a free port) and prints the port it
listens on as the first line of standard output. Every mount (default /media/chn/1 and /media/chn/2) serves a
live test picture; the query of a request address is ignored. A mount may
name its stream: PATH=CODEC,WxH,RATE,RRGGBB[,LAW] with CODEC h264 or h265, a
solid colour and, with LAW alaw or mulaw, 8 kHz mono G.711 sound; without a
stream a mount is H.264 320x240 at 15 frames/s, moving test picture, no sound.
With basic or digest, only the given accounts may play (--user/--password and
each --account; an empty password is allowed, a user or password given to
--account must not start with "-"; digest looks accounts up by user, so there
a user counts once); any other account gets 401, and a path that is not
mounted 404.

Commands, one per line on standard input:
    pause            every mount stops sending media (sessions stay open)
    resume           media flows again
    drop             every client connection is closed
    size PATH WxH    the mount's picture changes size, now and for new sessions
Exits when standard input closes, so a test that dies takes its peer along.
"""
import argparse
import os
import sys

import gi

gi.require_version("Gst", "1.0")
gi.require_version("GstRtsp", "1.0")
gi.require_version("GstRtspServer", "1.0")
from gi.repository import GLib, Gst, GstRtsp, GstRtspServer  # noqa: E402

ROLE = "user"
ENCODERS = {
    "h264": "x264enc tune=zerolatency speed-preset=ultrafast key-int-max={gop} ! rtph264pay",
    "h265": "x265enc tune=zerolatency speed-preset=ultrafast key-int-max={gop} ! rtph265pay",
}
LAWS = {"alaw": "alawenc ! rtppcmapay", "mulaw": "mulawenc ! rtppcmupay"}


class MountStream:
    def __init__(self, path, codec="h264", width=320, height=240, rate=15, colour=None, law=None):
        self.path, self.codec, self.width, self.height = path, codec, width, height
        self.rate, self.colour, self.law = rate, colour, law

    def caps(self):
        return "video/x-raw,width=%d,height=%d,framerate=%d/1" % (self.width, self.height, self.rate)

    def launch(self):
        if self.colour is None:
            source = "videotestsrc is-live=true"
        else:
            source = "videotestsrc is-live=true pattern=solid-color foreground-color=0x%08x" % (
                0xFF000000 | self.colour)
        # One key frame a second; the valves are the "pause" switch.
        video = "%s ! capsfilter name=size caps=\"%s\" ! valve name=gate0 ! %s name=pay0 pt=96 config-interval=1" % (
            source, self.caps(), ENCODERS[self.codec].format(gop=max(1, self.rate)))
        if self.law:
            video += (" audiotestsrc is-live=true wave=sine freq=440 samplesperbuffer=160 "
                      "! audio/x-raw,rate=8000,channels=1 ! valve name=gate1 ! %s name=pay1" % LAWS[self.law])
        return "( %s )" % video


def parse_mount(parser, text):
    path, _, stream = text.partition("=")
    if not path.startswith("/"):
        parser.error("a mount path starts with /: %r" % text)
    if not stream:
        return MountStream(path)
    parts = stream.split(",")
    try:
        codec = parts[0]
        width, height = (int(v) for v in parts[1].lower().split("x"))
        rate = int(parts[2])
        colour = int(parts[3], 16)
        law = parts[4] if len(parts) > 4 else None
    except (IndexError, ValueError):
        parser.error("a mount stream is CODEC,WxH,RATE,RRGGBB[,LAW]: %r" % text)
    if codec not in ENCODERS or (law is not None and law not in LAWS):
        parser.error("unknown codec or law in %r" % text)
    if width < 16 or height < 16 or not 1 <= rate <= 60:
        parser.error("size or rate out of range in %r" % text)
    return MountStream(path, codec, width, height, rate, colour, law)


def parse_args(argv):
    parser = argparse.ArgumentParser(description="RTSP test peer")
    parser.add_argument("--auth", choices=("none", "basic", "digest"), default="none")
    parser.add_argument("--user", default="")
    parser.add_argument("--password", default="")
    parser.add_argument("--account", nargs=2, action="append", default=[], metavar=("USER", "PASSWORD"))
    parser.add_argument("--mount", action="append", default=[])
    parser.add_argument("--port", type=int, default=0)
    args = parser.parse_args(argv)
    if not 0 <= args.port <= 65535:
        parser.error("--port needs a number from 0 to 65535")
    args.accounts = ([(args.user, args.password)] if args.user else []) + [tuple(a) for a in args.account]
    if any(not user for user, _ in args.accounts):
        parser.error("an account needs a user")
    if args.auth != "none" and not args.accounts:
        parser.error("--auth %s needs --user or --account" % args.auth)
    if not args.mount:
        args.mount = ["/media/chn/1", "/media/chn/2"]
    args.mount = [parse_mount(parser, m) for m in args.mount]
    return args


def make_auth(args):
    auth = GstRtspServer.RTSPAuth()
    token = GstRtspServer.RTSPToken()
    token.set_string(GstRtspServer.RTSP_TOKEN_MEDIA_FACTORY_ROLE, ROLE)
    if args.auth == "basic":
        auth.set_supported_methods(GstRtsp.RTSPAuthMethod.BASIC)
        for user, password in args.accounts:
            auth.add_basic(GstRtspServer.RTSPAuth.make_basic(user, password), token)
    else:
        auth.set_supported_methods(GstRtsp.RTSPAuthMethod.DIGEST)
        for user, password in args.accounts:
            auth.add_digest(user, password, token)
    return auth


class Mount:
    """One mount: its factory, its stream and the pipelines now serving it."""

    def __init__(self, stream, with_auth, peer):
        self.stream = stream
        self.pipelines = []
        self.factory = make_factory(stream, with_auth)
        self.factory.connect("media-configure", self.on_media)
        self.peer = peer

    def on_media(self, factory, media):
        element = media.get_element()
        self.pipelines.append(element)
        media.connect("unprepared", lambda m: self.pipelines.remove(element) if element in self.pipelines else None)
        self.peer.apply_gates(element)

    def resize(self, width, height):
        self.stream.width, self.stream.height = width, height
        self.factory.set_launch(self.stream.launch())
        for element in self.pipelines:
            size = element.get_by_name("size")
            if size is not None:
                size.set_property("caps", Gst.Caps.from_string(self.stream.caps()))


class Peer:
    def __init__(self, server):
        self.server = server
        self.mounts = {}
        self.paused = False

    def apply_gates(self, element):
        for name in ("gate0", "gate1"):
            gate = element.get_by_name(name)
            if gate is not None:
                gate.set_property("drop", self.paused)

    def command(self, line):
        words = line.split()
        if words == ["pause"] or words == ["resume"]:
            self.paused = words[0] == "pause"
            for mount in self.mounts.values():
                for element in mount.pipelines:
                    self.apply_gates(element)
        elif words == ["drop"]:
            self.server.client_filter(lambda server, client, *rest: GstRtspServer.RTSPFilterResult.REMOVE)
        elif len(words) == 3 and words[0] == "size" and words[1] in self.mounts:
            try:
                width, height = (int(v) for v in words[2].lower().split("x"))
            except ValueError:
                print("rtsp_peer: bad size %r" % words[2], file=sys.stderr)
                return
            self.mounts[words[1]].resize(width, height)
        else:
            print("rtsp_peer: unknown command %r" % line, file=sys.stderr)


def make_factory(stream, with_auth):
    factory = GstRtspServer.RTSPMediaFactory()
    factory.set_launch(stream.launch())
    factory.set_shared(True)
    if with_auth:
        # Only the account's role may see and build the media; everyone else
        # is asked to authenticate.
        factory.add_role_from_structure(
            Gst.Structure.new_from_string(
                "%s, media.factory.access=(boolean)true, media.factory.construct=(boolean)true" % ROLE
            )
        )
    return factory


def watch_stdin(loop, peer):
    pending = [b""]

    def on_stdin(fd, condition):
        data = os.read(fd, 4096) if condition & GLib.IO_IN else b""
        if not data:
            loop.quit()
            return False
        pending[0] += data
        while b"\n" in pending[0]:
            line, pending[0] = pending[0].split(b"\n", 1)
            if line.strip():
                peer.command(line.decode("utf-8", "replace"))
        print("ok", flush=True)
        return True

    GLib.io_add_watch(sys.stdin.fileno(), GLib.PRIORITY_DEFAULT, GLib.IO_IN | GLib.IO_HUP | GLib.IO_ERR, on_stdin)


def main(argv):
    args = parse_args(argv)
    Gst.init(None)
    server = GstRtspServer.RTSPServer()
    server.set_address("127.0.0.1")
    server.set_service(str(args.port))
    with_auth = args.auth != "none"
    if with_auth:
        server.set_auth(make_auth(args))
    peer = Peer(server)
    mounts = server.get_mount_points()
    for stream in args.mount:
        peer.mounts[stream.path] = Mount(stream, with_auth, peer)
        mounts.add_factory(stream.path, peer.mounts[stream.path].factory)
    if server.attach(None) == 0:
        print("rtsp_peer: cannot listen on 127.0.0.1:%d" % args.port, file=sys.stderr)
        return 1
    print(server.get_bound_port(), flush=True)
    loop = GLib.MainLoop()
    watch_stdin(loop, peer)
    loop.run()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
