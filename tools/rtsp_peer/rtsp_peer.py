#!/usr/bin/python3
"""The project's RTSP peer: GStreamer's RTSP server on 127.0.0.1.

    rtsp_peer.py --auth none|basic|digest [--user U] [--password P] [--mount PATH]...

Binds 127.0.0.1 on a free port and prints that port as the first line of
standard output. Every mount (default /media/chn/1 and /media/chn/2) serves a
live H.264 test picture; the query of a request address is ignored. With
basic or digest, only the given account may play (an empty password is
allowed); any other account gets 401, and a path that is not mounted 404.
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

PIPELINE = (
    "( videotestsrc is-live=true ! video/x-raw,width=320,height=240,framerate=15/1 "
    "! x264enc tune=zerolatency speed-preset=ultrafast key-int-max=15 "
    "! rtph264pay name=pay0 pt=96 config-interval=1 )"
)
ROLE = "user"


def parse_args(argv):
    parser = argparse.ArgumentParser(description="RTSP test peer")
    parser.add_argument("--auth", choices=("none", "basic", "digest"), default="none")
    parser.add_argument("--user", default="")
    parser.add_argument("--password", default="")
    parser.add_argument("--mount", action="append", default=[])
    args = parser.parse_args(argv)
    if args.auth != "none" and not args.user:
        parser.error("--auth %s needs --user" % args.auth)
    for mount in args.mount:
        if not mount.startswith("/"):
            parser.error("a mount path starts with /: %r" % mount)
    if not args.mount:
        args.mount = ["/media/chn/1", "/media/chn/2"]
    return args


def make_auth(args):
    auth = GstRtspServer.RTSPAuth()
    token = GstRtspServer.RTSPToken()
    token.set_string(GstRtspServer.RTSP_TOKEN_MEDIA_FACTORY_ROLE, ROLE)
    if args.auth == "basic":
        auth.set_supported_methods(GstRtsp.RTSPAuthMethod.BASIC)
        auth.add_basic(GstRtspServer.RTSPAuth.make_basic(args.user, args.password), token)
    else:
        auth.set_supported_methods(GstRtsp.RTSPAuthMethod.DIGEST)
        auth.add_digest(args.user, args.password, token)
    return auth


def make_factory(with_auth):
    factory = GstRtspServer.RTSPMediaFactory()
    factory.set_launch(PIPELINE)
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


def watch_stdin(loop):
    def on_stdin(fd, condition):
        if condition & (GLib.IO_HUP | GLib.IO_ERR):
            loop.quit()
            return False
        if not os.read(fd, 4096):
            loop.quit()
            return False
        return True

    GLib.io_add_watch(sys.stdin.fileno(), GLib.PRIORITY_DEFAULT, GLib.IO_IN | GLib.IO_HUP | GLib.IO_ERR, on_stdin)


def main(argv):
    args = parse_args(argv)
    Gst.init(None)
    server = GstRtspServer.RTSPServer()
    server.set_address("127.0.0.1")
    server.set_service("0")
    with_auth = args.auth != "none"
    if with_auth:
        server.set_auth(make_auth(args))
    mounts = server.get_mount_points()
    for mount in args.mount:
        mounts.add_factory(mount, make_factory(with_auth))
    if server.attach(None) == 0:
        print("rtsp_peer: cannot listen on 127.0.0.1", file=sys.stderr)
        return 1
    print(server.get_bound_port(), flush=True)
    loop = GLib.MainLoop()
    watch_stdin(loop)
    loop.run()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
