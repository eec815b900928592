#!/usr/bin/python3
"""Stands in front of the local test camera and answers as some RTSP servers written elsewhere do.

Every client connection gets its own connection to the camera (--upstream PORT on 127.0.0.1), and
the bytes pass through both ways, except for the requests the options below answer themselves:

  --refuse-interleaved STATUS  a SETUP asking for media on the RTSP connection (RTP/AVP/TCP) is
                               answered with STATUS and never reaches the camera: 461 as servers
                               that only send over UDP answer, or 400 as some of them do instead.
  --basic USER:PASSWORD        a request without these Basic credentials gets the 401 VLC's server
                               sends, which carries no CSeq.

UDP media go from the camera straight to the client's ports. Prints "ready <port>" once it listens
on 127.0.0.1 (--port, 0 for a free one).
"""
import argparse
import asyncio
import base64
import signal
import sys

REASONS = {400: "Bad Request", 461: "Unsupported transport"}

# VLC's 401: no CSeq, an HTML page of 322 bytes.
UNAUTHORIZED_PAGE = (
    b'<?xml version="1.0" encoding="ascii" ?>\r\n'
    b'<!DOCTYPE html PUBLIC "-//W3C//DTD XHTML 1.0 Strict//EN" '
    b'"http://www.w3.org/TR/xhtml10/DTD/xhtml10strict.dtd">\r\n'
    b'<html lang="en">\r\n<head>\r\n<title>Unauthorized</title>\r\n</head>\r\n'
    b'<body>\r\n<h1>401 Unauthorized</h1>\r\n<p>This stream needs a user name and password.</p>\r\n'
)
UNAUTHORIZED_PAGE += b" " * (322 - len(UNAUTHORIZED_PAGE) - len(b"</body>\r\n</html>\r\n")) + b"</body>\r\n</html>\r\n"
assert len(UNAUTHORIZED_PAGE) == 322
UNAUTHORIZED = (b'RTSP/1.0 401 Unauthorized\r\nWWW-Authenticate: Basic realm="VLC stream"\r\n'
                b"Content-Length: 322\r\nContent-Type: text/html\r\n\r\n" + UNAUTHORIZED_PAGE)


def header(request, name):
    for line in request.split(b"\r\n")[1:]:
        key, _, value = line.partition(b":")
        if key.strip().lower() == name.lower():
            return value.strip()
    return None


def own_answer(request, args):
    """The bytes this relay answers `request` with itself, or None to pass it to the camera."""
    if args.basic:
        expected = b"Basic " + base64.b64encode(args.basic.encode())
        if header(request, b"Authorization") != expected:
            return UNAUTHORIZED
    if args.refuse_interleaved and request.startswith(b"SETUP "):
        transport = header(request, b"Transport") or b""
        if b"/TCP" in transport.upper() or b"INTERLEAVED" in transport.upper():
            status = args.refuse_interleaved
            answer = f"RTSP/1.0 {status} {REASONS.get(status, 'Refused')}\r\n".encode()
            cseq = header(request, b"CSeq")
            if cseq is not None:
                answer += b"CSeq: " + cseq + b"\r\n"
            return answer + b"\r\n"
    return None


async def relay(client_reader, client_writer, args):
    try:
        camera_reader, camera_writer = await asyncio.open_connection("127.0.0.1", args.upstream)
    except OSError:
        client_writer.close()
        return

    async def from_camera():
        while data := await camera_reader.read(65536):
            client_writer.write(data)
            await client_writer.drain()

    downstream = asyncio.ensure_future(from_camera())
    buffer = b""
    try:
        while data := await client_reader.read(65536):
            buffer += data
            # The client's requests carry no body; its interleaved RTCP, if any, passes through.
            while buffer:
                if buffer.startswith(b"$"):
                    if len(buffer) < 4 or len(buffer) < 4 + int.from_bytes(buffer[2:4], "big"):
                        break
                    size = 4 + int.from_bytes(buffer[2:4], "big")
                    camera_writer.write(buffer[:size])
                    buffer = buffer[size:]
                    continue
                end = buffer.find(b"\r\n\r\n")
                if end < 0:
                    break
                request, buffer = buffer[:end + 4], buffer[end + 4:]
                print("request " + request.split(b" ", 1)[0].decode(errors="replace"), flush=True)
                answer = own_answer(request, args)
                if answer is None:
                    camera_writer.write(request)
                else:
                    # Only ever before media flow, so the answer cannot split a frame of the camera's.
                    client_writer.write(answer)
            await camera_writer.drain()
    except ConnectionError:
        pass
    finally:
        downstream.cancel()
        camera_writer.close()
        client_writer.close()


async def serve(args):
    server = await asyncio.start_server(lambda r, w: relay(r, w, args), "127.0.0.1", args.port)
    print(f"ready {server.sockets[0].getsockname()[1]}", flush=True)
    stop = asyncio.get_running_loop().create_future()
    asyncio.get_running_loop().add_signal_handler(signal.SIGTERM, stop.set_result, None)
    async with server:
        await stop


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--port", type=int, default=0)
    p.add_argument("--upstream", type=int, required=True, help="the test camera's port on 127.0.0.1")
    p.add_argument("--refuse-interleaved", type=int, choices=sorted(REASONS))
    p.add_argument("--basic", metavar="USER:PASSWORD")
    asyncio.run(serve(p.parse_args()))
    return 0


if __name__ == "__main__":
    sys.exit(main())
