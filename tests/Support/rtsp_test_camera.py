#!/usr/bin/python3
"""A local RTSP camera for tests and benchmarks, on GStreamer's RTSP server.

Prints "ready <port>" once it listens on 127.0.0.1. Options choose the codecs, authentication,
transports, session timeout, TLS and injected failures. Run it with Debian's /usr/bin/python3
(another python3 on the PATH may lack the gi bindings).
"""
import argparse
import ctypes
import random
import signal
import sys

import gi

gi.require_version("Gst", "1.0")
gi.require_version("GstRtsp", "1.0")
gi.require_version("GstRtspServer", "1.0")
from gi.repository import Gio, GLib, Gst, GstRtsp, GstRtspServer  # noqa: E402

VIDEO = {
    "h264": "x264enc tune=zerolatency speed-preset=ultrafast key-int-max={gop} bframes=0 "
            "! video/x-h264,profile=constrained-baseline ! rtph264pay config-interval=1 name=pay0 pt=96",
    "h265": "x265enc tune=zerolatency speed-preset=ultrafast key-int-max={gop} "
            "! rtph265pay config-interval=1 name=pay0 pt=96",
}
AUDIO = {
    "aac": "avenc_aac ! rtpmp4gpay name=pay1 pt=97",
    "pcmu": "mulawenc ! rtppcmupay name=pay1 pt=0",
    "pcma": "alawenc ! rtppcmapay name=pay1 pt=8",
    "l16": "audioconvert ! audio/x-raw,format=S16BE ! rtpL16pay name=pay1 pt=98",
}
AUDIO_RATE = {"aac": 48000, "pcmu": 8000, "pcma": 8000, "l16": 16000}


def launch_line(args):
    if args.clip:
        # A pre-encoded clip keeps the encoder out of client measurements.
        parse = "h264parse" if args.codec == "h264" else "h265parse"
        pay = "rtph264pay" if args.codec == "h264" else "rtph265pay"
        video = (f"filesrc location={args.clip} ! qtdemux ! {parse} config-interval=-1 "
                 f"! {pay} config-interval=1 name=pay0 pt=96")
        return f"( {video} )"
    if args.codec == "none" and args.audio == "none":
        raise SystemExit("--codec none needs an audio codec")
    caps = f"video/x-raw,width={args.width},height={args.height},framerate={args.fps}/1"
    # "--color RRGGBB" fills the picture with one colour, for pixel probes of where it lands.
    pattern = f"solid-color foreground-color=0xff{args.color}" if args.color else args.pattern
    video = (f"videotestsrc is-live=true pattern={pattern} ! {caps} ! "
             + VIDEO.get(args.codec, "").format(gop=args.gop))
    # "--codec none" serves audio alone, as a microphone-only source would.
    parts = [] if args.codec == "none" else [video]
    if args.audio != "none":
        rate = AUDIO_RATE[args.audio]
        parts.append(f"audiotestsrc is-live=true freq=1000 volume=0.5 ! audioconvert ! audioresample "
                     f"! audio/x-raw,rate={rate},channels=1 ! " + AUDIO[args.audio])
        if not parts[0].startswith("videotestsrc"):
            # The server numbers its streams from pay0.
            parts[0] = parts[0].replace("name=pay1", "name=pay0")
    return "( " + " ".join(parts) + " )"


def drop_udp_sends(factory, share):
    """Drops that share of the packets the media's UDP senders get.

    The server feeds TCP interleaved clients through a branch of its own, so only UDP loses."""
    rng = random.Random(1)
    probed = set()

    def drop(_pad, info):
        # A list (the packets of one picture) goes whole when any of its packets would: the
        # picture is lost either way, and the receiver sees the same gap.
        count = info.get_buffer_list().length() if info.type & Gst.PadProbeType.BUFFER_LIST else 1
        lost = any(rng.random() < share for _ in range(count))
        return Gst.PadProbeReturn.DROP if lost else Gst.PadProbeReturn.OK

    def probe_senders(media, *_):
        pipeline = media.get_element()
        while pipeline.get_parent():
            pipeline = pipeline.get_parent()

        def probe(element):
            kind = element.get_factory()
            if kind and kind.get_name() == "multiudpsink" and element.get_name() not in probed:
                probed.add(element.get_name())
                element.get_static_pad("sink").add_probe(
                    Gst.PadProbeType.BUFFER | Gst.PadProbeType.BUFFER_LIST, drop)

        pipeline.iterate_recurse().foreach(probe)

    def on_configure(_factory, media):
        media.connect("prepared", probe_senders)
        media.connect("new-state", probe_senders)

    factory.connect("media-configure", on_configure)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--port", type=int, default=0)
    p.add_argument("--path", default="/stream")
    p.add_argument("--also-path", action="append", default=[], help="serve the same stream at this path too")
    p.add_argument("--codec", choices=sorted(VIDEO) + ["none"], default="h264")
    p.add_argument("--audio", choices=["none"] + sorted(AUDIO), default="aac")
    p.add_argument("--width", type=int, default=640)
    p.add_argument("--height", type=int, default=360)
    p.add_argument("--fps", type=int, default=15)
    p.add_argument("--gop", type=int, default=15)
    p.add_argument("--pattern", default="smpte")
    p.add_argument("--color", help="RRGGBB: a solid picture of this colour instead of --pattern")
    p.add_argument("--clip", help="serve this MP4 (H.264/H.265 video) instead of a live test pattern")
    p.add_argument("--per-client", action="store_true",
                   help="a pipeline per client: a shared one can abort the server (gst_rtsp_media_get_rates) when "
                        "clients come and go while it is prepared, and stopped answering DESCRIBE after about 60 "
                        "sessions had come and gone; a run that starts many sessions uses this")
    p.add_argument("--auth", choices=["none", "basic", "digest", "both"], default="none")
    p.add_argument("--user", default="admin")
    p.add_argument("--password", default="secret")
    p.add_argument("--protocols", choices=["all", "tcp", "udp", "multicast"], default="all",
                   help="multicast: UDP multicast only, so unicast SETUPs over UDP and TCP are answered 461")
    p.add_argument("--session-timeout", type=int, default=60)
    p.add_argument("--tls-cert", help="PEM certificate; serves RTSPS")
    p.add_argument("--tls-key", help="PEM private key for --tls-cert")
    p.add_argument("--udp-loss", type=float, default=0,
                   help="drop this percentage of the media sent over UDP (TCP interleaved media is untouched)")
    p.add_argument("--fail-keepalive-after", type=int, default=-1,
                   help="answer 454 to keep-alive requests after this many succeeded")
    p.add_argument("--commands", action="store_true",
                   help="read commands on standard input: \"away\" takes the paths down and closes every client "
                        "(a source restarting behind the server: DESCRIBE is answered 404), \"back\" serves them again")
    args = p.parse_args()

    Gst.init(None)
    server = GstRtspServer.RTSPServer()
    server.set_address("127.0.0.1")
    # Port 0: the server binds a free port itself and reports it below. A port probed and closed
    # first could be taken by another test of a parallel run before this server binds it.
    server.set_service(str(args.port))

    factory = GstRtspServer.RTSPMediaFactory()
    factory.set_launch(launch_line(args))
    # A clip gets a pipeline per client, as if each client had its own camera: one shared clip
    # pipeline stalls when many clients start at once (each PLAY seeks it for everyone).
    factory.set_shared(not (args.clip or args.per_client))
    protocols = {"all": GstRtsp.RTSPLowerTrans.TCP | GstRtsp.RTSPLowerTrans.UDP,
                 "tcp": GstRtsp.RTSPLowerTrans.TCP, "udp": GstRtsp.RTSPLowerTrans.UDP,
                 "multicast": GstRtsp.RTSPLowerTrans.UDP_MCAST}[args.protocols]
    if args.protocols == "multicast":
        # Addresses the server hands out; nothing is ever sent there, as no client of ours asks.
        pool = GstRtspServer.RTSPAddressPool()
        pool.add_range("239.255.42.0", "239.255.42.15", 40000, 40100, 1)
        factory.set_address_pool(pool)
    if args.tls_cert:
        protocols |= GstRtsp.RTSPLowerTrans.TLS
    factory.set_protocols(protocols)

    if args.auth != "none" or args.tls_cert:
        auth = GstRtspServer.RTSPAuth()
        if args.tls_cert:
            auth.set_tls_certificate(Gio.TlsCertificate.new_from_files(args.tls_cert, args.tls_key))
        if args.auth != "none":
            if args.auth == "both":
                # The bindings type the method set as a single enum value; the C call takes the bit set.
                lib = ctypes.CDLL("libgstrtspserver-1.0.so.0")
                lib.gst_rtsp_auth_set_supported_methods.argtypes = [ctypes.c_void_p, ctypes.c_int]
                lib.gst_rtsp_auth_set_supported_methods(
                    hash(auth), int(GstRtsp.RTSPAuthMethod.BASIC) | int(GstRtsp.RTSPAuthMethod.DIGEST))
            else:
                auth.set_supported_methods({"basic": GstRtsp.RTSPAuthMethod.BASIC,
                                            "digest": GstRtsp.RTSPAuthMethod.DIGEST}[args.auth])
            token = GstRtspServer.RTSPToken()
            token.set_string(GstRtspServer.RTSP_TOKEN_MEDIA_FACTORY_ROLE, "user")
            if args.auth in ("basic", "both"):
                auth.add_basic(GstRtspServer.RTSPAuth.make_basic(args.user, args.password), token)
            if args.auth in ("digest", "both"):
                auth.add_digest(args.user, args.password, token)
            permissions = GstRtspServer.RTSPPermissions()
            permissions.add_role("user")
            permissions.add_permission_for_role("user", GstRtspServer.RTSP_PERM_MEDIA_FACTORY_ACCESS, True)
            permissions.add_permission_for_role("user", GstRtspServer.RTSP_PERM_MEDIA_FACTORY_CONSTRUCT, True)
            factory.set_permissions(permissions)
        else:
            # TLS without credentials: let everyone in.
            token = GstRtspServer.RTSPToken()
            token.set_string(GstRtspServer.RTSP_TOKEN_MEDIA_FACTORY_ROLE, "anonymous")
            auth.set_default_token(token)
            permissions = GstRtspServer.RTSPPermissions()
            permissions.add_role("anonymous")
            permissions.add_permission_for_role("anonymous", GstRtspServer.RTSP_PERM_MEDIA_FACTORY_ACCESS, True)
            permissions.add_permission_for_role("anonymous", GstRtspServer.RTSP_PERM_MEDIA_FACTORY_CONSTRUCT, True)
            factory.set_permissions(permissions)
        server.set_auth(auth)

    if args.udp_loss > 0:
        drop_udp_sends(factory, args.udp_loss / 100.0)

    paths = [args.path] + args.also_path
    for path in paths:
        server.get_mount_points().add_factory(path, factory)

    def on_command(channel, _condition):
        line = channel.readline()
        if not line:
            return False
        command = line.strip()
        if command == "away":
            for path in paths:
                server.get_mount_points().remove_factory(path)
            server.client_filter(lambda *_: GstRtspServer.RTSPFilterResult.REMOVE)
        elif command == "back":
            for path in paths:
                server.get_mount_points().add_factory(path, factory)
        print(f"done {command}", flush=True)
        return True

    if args.commands:
        GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.IO_IN | GLib.IO_HUP, on_command)
    keepalives = {"count": 0}

    def on_client(_server, client):
        def log(kind):
            def handler(_client, ctx):
                print(f"request {kind}", flush=True)
            return handler

        def keepalive_status(_client, ctx):
            keepalives["count"] += 1
            print("request KEEPALIVE", flush=True)
            if 0 <= args.fail_keepalive_after < keepalives["count"]:
                return GstRtsp.RTSPStatusCode.SESSION_NOT_FOUND
            return GstRtsp.RTSPStatusCode.OK

        def describe_seen(_client, ctx):
            # Before the path is looked up: a DESCRIBE answered 404 (a path away) is a request too.
            print("request DESCRIBE", flush=True)
            return GstRtsp.RTSPStatusCode.OK

        client.connect("pre-get-parameter-request", keepalive_status)
        client.connect("pre-describe-request", describe_seen)
        for signal_name, kind in (("setup-request", "SETUP"),
                                  ("play-request", "PLAY"), ("teardown-request", "TEARDOWN"),
                                  ("options-request", "OPTIONS")):
            client.connect(signal_name, log(kind))

        def on_session(_client, session):
            session.set_timeout(args.session_timeout)

        client.connect("new-session", on_session)

    server.connect("client-connected", on_client)
    if server.attach(None) == 0:
        print("could not listen", file=sys.stderr, flush=True)
        return 1
    loop = GLib.MainLoop()
    signal.signal(signal.SIGTERM, lambda *_: loop.quit())
    print(f"ready {server.get_bound_port()}", flush=True)
    loop.run()
    return 0


if __name__ == "__main__":
    sys.exit(main())
