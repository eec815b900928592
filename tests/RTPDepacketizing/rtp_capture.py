#!/usr/bin/python3
"""Runs a GStreamer pipeline ending in an RTP payloader named "pay" and writes every RTP packet it
produces to OUTPUT as a 4-byte big-endian length followed by the packet, and the fields of the
payloader's caps (its SDP parameters) to OUTPUT.caps, one "name=value" a line."""
import struct
import sys

import gi

gi.require_version("Gst", "1.0")
from gi.repository import Gst  # noqa: E402


def main():
    description, output = sys.argv[1], sys.argv[2]
    Gst.init(None)
    pipeline = Gst.parse_launch(description + " ! appsink name=sink sync=false emit-signals=false")
    sink = pipeline.get_by_name("sink")
    pipeline.set_state(Gst.State.PLAYING)
    caps = None
    with open(output, "wb") as packets:
        while True:
            sample = sink.emit("pull-sample")
            if sample is None:
                break
            if caps is None:
                structure = sample.get_caps().get_structure(0)
                names = [structure.nth_field_name(i) for i in range(structure.n_fields())]
                caps = "".join("%s=%s\n" % (name, structure.get_value(name)) for name in names)
            buffer = sample.get_buffer()
            ok, info = buffer.map(Gst.MapFlags.READ)
            if not ok:
                sys.exit("cannot map buffer")
            packets.write(struct.pack(">I", info.size))
            packets.write(info.data)
            buffer.unmap(info)
    message = pipeline.get_bus().pop_filtered(Gst.MessageType.ERROR)
    pipeline.set_state(Gst.State.NULL)
    if message is not None:
        sys.exit("pipeline error: %s" % message.parse_error()[0].message)
    with open(output + ".caps", "w") as f:
        f.write(caps or "")


if __name__ == "__main__":
    main()
