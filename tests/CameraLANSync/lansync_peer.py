#!/usr/bin/python3
"""An independent LAN sync peer (protocol version 2) for Orlentis' tests, on 127.0.0.1 only.

Plays the receiver (listen), the sender (send) or a relay between the two (relay), honest or
hostile (--mode). Prints one JSON object per line for every step the test looks at.
"""
import argparse, base64, hashlib, json, os, socket, struct, sys, time

from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric.x25519 import X25519PrivateKey, X25519PublicKey
from cryptography.hazmat.primitives.ciphers.aead import AESGCM
from cryptography.hazmat.primitives.kdf.hkdf import HKDF

KEY_LABEL = b"orlentis-lansync-key"
CODE_LABEL = b"orlentis-lansync-code1"
HELLO_LIMIT = 16384
FRAME_LIMIT = 25165824


def emit(event, **fields):
    print(json.dumps(dict(event=event, **fields)), flush=True)


def device(name):
    return {"id": "0123456789abcdef", "name": name, "model": "PythonPeer1,1", "platform": "Linux", "appVersion": "9.9"}


def raw_public(private):
    return private.public_key().public_bytes(serialization.Encoding.Raw, serialization.PublicFormat.Raw)


def transcript(a, b):
    return a + b if a < b else b + a


def code(t):
    value = struct.unpack(">I", hashlib.sha256(CODE_LABEL + t).digest()[:4])[0] % 1000000
    return "%03d %03d" % (value // 1000, value % 1000)


def session_key(private, peer_key, sender_hello, receiver_hello):
    shared = private.exchange(X25519PublicKey.from_public_bytes(peer_key))
    t = transcript(raw_public(private), peer_key)
    info = t + hashlib.sha256(sender_hello).digest() + hashlib.sha256(receiver_hello).digest()
    return HKDF(hashes.SHA256(), 32, KEY_LABEL, info).derive(shared), code(t)


def seal(key, plaintext):
    nonce = os.urandom(12)
    return nonce + AESGCM(key).encrypt(nonce, plaintext, None)


def unseal(key, sealed):
    return AESGCM(key).decrypt(sealed[:12], sealed[12:], None)


class Closed(Exception):
    pass


def recv_exactly(sock, n):
    data = b""
    while len(data) < n:
        chunk = sock.recv(n - len(data))
        if not chunk:
            raise Closed()
        data += chunk
    return data


def recv_frame(sock, limit):
    (length,) = struct.unpack(">I", recv_exactly(sock, 4))
    if length > limit:
        raise ValueError("frame too large")
    return recv_exactly(sock, length)


def send_frame(sock, payload, bytewise=False):
    frame = struct.pack(">I", len(payload)) + payload
    if bytewise:
        for i in range(len(frame)):
            sock.sendall(frame[i:i + 1])
            time.sleep(0.001)
    else:
        sock.sendall(frame)


def wait_closed(sock, seconds):
    sock.settimeout(seconds)
    try:
        while True:
            if not sock.recv(65536):
                return True
    except socket.timeout:
        return False
    except OSError:
        return True


def listen_socket():
    server = socket.socket()
    server.bind(("127.0.0.1", 0))
    server.listen(4)
    return server


# ---- receiver: our pusher talks to it ----

def receive(args):
    server = listen_socket()
    emit("listening", port=server.getsockname()[1])
    sock, _ = server.accept()
    sock.settimeout(600)
    if args.mode == "silent":
        emit("closed", clean=wait_closed(sock, 600))
        return
    sender_hello = recv_frame(sock, HELLO_LIMIT)
    hello = json.loads(sender_hello)
    emit("hello", protocolVersion=hello["protocolVersion"], name=hello["device"]["name"],
         hasPublicKey="publicKey" in hello, hasCommitment="keyCommitment" in hello)
    private = X25519PrivateKey.generate()
    key_bytes = raw_public(private)
    version = 2
    if args.mode == "version1":
        version = 1
    elif args.mode == "shortkey":
        key_bytes = key_bytes[:31]
    elif args.mode == "zerokey":
        key_bytes = bytes(32)
    if args.mode == "oversize":
        sock.sendall(struct.pack(">I", HELLO_LIMIT + 1))
        emit("closed", clean=wait_closed(sock, 600))
        return
    ours = json.dumps({"protocolVersion": version, "device": device(args.name),
                       "publicKey": base64.b64encode(key_bytes).decode()}).encode()
    send_frame(sock, ours)
    if args.mode in ("version1", "shortkey", "zerokey"):
        emit("closed", clean=wait_closed(sock, 600))
        return
    reveal = json.loads(recv_frame(sock, HELLO_LIMIT))
    sender_key = base64.b64decode(reveal["publicKey"])
    commitment = base64.b64decode(hello["keyCommitment"])
    emit("reveal", commitmentMatches=hashlib.sha256(sender_key).digest() == commitment)
    key, shown = session_key(private, sender_key, sender_hello, ours)
    emit("code", code=shown)
    if args.mode == "never-answer":
        emit("closed", clean=wait_closed(sock, 600))
        return
    # Nothing may arrive before our answer: count what does while we "decide".
    sock.settimeout(args.decide)
    early = b""
    try:
        early = sock.recv(65536)
        if not early:
            emit("closed", clean=True)
            return
    except socket.timeout:
        pass
    emit("decided", bytesBeforeAnswer=len(early))
    sock.settimeout(600)
    if args.mode in ("decline", "busy"):
        outcome = {"outcome": "declined"} if args.mode == "decline" else \
            {"outcome": "busy", "message": args.name + " is already showing another device's offer."}
        send_frame(sock, seal(key, json.dumps(outcome).encode()))
        emit("closed", clean=wait_closed(sock, 600))
        return
    send_frame(sock, seal(key, json.dumps({"ready": True}).encode()))
    emit("ready-sent")
    offer = json.loads(unseal(key, recv_frame(sock, FRAME_LIMIT)))
    entries = [{"key": e["key"], "data": base64.b64decode(e["data"]).decode("latin-1")} for e in offer["snapshot"]["entries"]]
    emit("offer", spaceName=offer["snapshot"]["spaceName"], capturedAt=offer["snapshot"]["capturedAt"], entries=entries)
    result = {"outcome": "accepted"}
    send_frame(sock, seal(key, json.dumps(result).encode()))
    emit("closed", clean=wait_closed(sock, 600))


# ---- sender: it talks to our receiver ----

def send(args):
    sock = socket.create_connection(("127.0.0.1", args.port))
    sock.settimeout(600)
    try:
        run_sender(sock, args)
    except Closed:
        emit("closed", clean=True)
    except ConnectionResetError:
        emit("closed", clean=False)


def run_sender(sock, args):
    if args.mode == "silent":
        emit("closed", clean=wait_closed(sock, 600))
        return
    if args.mode == "oversize":
        sock.sendall(struct.pack(">I", HELLO_LIMIT + 1) + b"x" * 100)
        emit("closed", clean=wait_closed(sock, 600))
        return
    private = X25519PrivateKey.generate()
    key_bytes = raw_public(private)
    if args.mode == "zerokey":
        key_bytes = bytes(32)
    bytewise = args.mode == "bytewise"
    if args.mode == "version1":
        hello = {"protocolVersion": 1, "device": device(args.name), "publicKey": base64.b64encode(key_bytes).decode()}
    else:
        hello = {"protocolVersion": 2, "device": device(args.name),
                 "keyCommitment": base64.b64encode(hashlib.sha256(key_bytes).digest()).decode()}
    ours = json.dumps(hello).encode()
    send_frame(sock, ours, bytewise)
    receiver_hello = recv_frame(sock, HELLO_LIMIT)
    theirs = json.loads(receiver_hello)
    emit("hello", protocolVersion=theirs["protocolVersion"], name=theirs["device"]["name"])
    if args.mode == "version1":
        emit("closed", clean=wait_closed(sock, 600))
        return
    peer_key = base64.b64decode(theirs["publicKey"])
    revealed = key_bytes
    if args.mode == "badcommit":
        revealed = raw_public(X25519PrivateKey.generate())
    send_frame(sock, json.dumps({"publicKey": base64.b64encode(revealed).decode()}).encode(), bytewise)
    if args.mode in ("badcommit", "zerokey"):
        emit("closed", clean=wait_closed(sock, 600))
        return
    key, shown = session_key(private, peer_key, ours, receiver_hello)
    emit("code", code=shown)
    if args.mode == "hangup":
        sock.close()
        emit("hung-up")
        return
    if args.mode == "stray":
        sock.sendall(b"?")
        emit("closed", clean=wait_closed(sock, 600))
        return
    answer = json.loads(unseal(key, recv_frame(sock, HELLO_LIMIT)))
    if "outcome" in answer:
        emit("result", outcome=answer["outcome"], message=answer.get("message"))
        emit("closed", clean=wait_closed(sock, 600))
        return
    emit("ready")
    with open(args.snapshot, "rb") as f:
        offer = f.read()
    if args.space_name:
        document = json.loads(offer)
        document["snapshot"]["spaceName"] = args.space_name
        offer = json.dumps(document).encode()
    sealed = seal(key, offer)
    if args.mode == "tamper":
        sealed = sealed[:20] + bytes([sealed[20] ^ 1]) + sealed[21:]
    send_frame(sock, sealed, bytewise)
    if args.mode == "hangup-after-offer":
        sock.close()
        emit("hung-up")
        return
    if args.mode == "tamper":
        emit("closed", clean=wait_closed(sock, 600))
        return
    result = json.loads(unseal(key, recv_frame(sock, HELLO_LIMIT)))
    emit("result", outcome=result["outcome"], message=result.get("message"))
    emit("closed", clean=wait_closed(sock, 600))


# ---- relay: our pusher → relay → our receiver ----

def relay(args):
    server = listen_socket()
    emit("listening", port=server.getsockname()[1])
    pusher, _ = server.accept()
    receiver = socket.create_connection(("127.0.0.1", args.port))
    for s in (pusher, receiver):
        s.settimeout(600)
    try:
        if args.mode == "keyswap":
            keyswap(pusher, receiver)
        else:
            bitflip(pusher, receiver)
    except (Closed, ConnectionResetError, BrokenPipeError):
        emit("closed")


def bitflip(pusher, receiver):
    # Hellos and the reveal pass unchanged; the first sealed frame back (Ready) gets one bit flipped.
    send_frame(receiver, recv_frame(pusher, HELLO_LIMIT))
    send_frame(pusher, recv_frame(receiver, HELLO_LIMIT))
    send_frame(receiver, recv_frame(pusher, HELLO_LIMIT))
    sealed = bytearray(recv_frame(receiver, HELLO_LIMIT))
    sealed[15] ^= 0x01
    send_frame(pusher, bytes(sealed))
    emit("flipped")
    emit("closed", clean=wait_closed(pusher, 600))


def keyswap(pusher, receiver):
    # A device in the middle with a key of its own on each side. It must commit to the key it
    # shows the receiver before it learns the receiver's key, so it cannot steer the codes.
    sender_hello = recv_frame(pusher, HELLO_LIMIT)
    toward_receiver = X25519PrivateKey.generate()
    toward_sender = X25519PrivateKey.generate()
    hello = json.loads(sender_hello)
    hello["keyCommitment"] = base64.b64encode(hashlib.sha256(raw_public(toward_receiver)).digest()).decode()
    forged_sender_hello = json.dumps(hello).encode()
    send_frame(receiver, forged_sender_hello)
    receiver_hello = recv_frame(receiver, HELLO_LIMIT)
    send_frame(receiver, json.dumps({"publicKey": base64.b64encode(raw_public(toward_receiver)).decode()}).encode())
    theirs = json.loads(receiver_hello)
    receiver_key = base64.b64decode(theirs["publicKey"])
    _, receiver_code = session_key(toward_receiver, receiver_key, forged_sender_hello, receiver_hello)
    theirs["publicKey"] = base64.b64encode(raw_public(toward_sender)).decode()
    forged_receiver_hello = json.dumps(theirs).encode()
    send_frame(pusher, forged_receiver_hello)
    reveal = json.loads(recv_frame(pusher, HELLO_LIMIT))
    _, sender_code = session_key(toward_sender, base64.b64decode(reveal["publicKey"]), sender_hello, forged_receiver_hello)
    emit("codes", sender=sender_code, receiver=receiver_code)
    emit("closed", clean=wait_closed(pusher, 600))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("role", choices=["receive", "send", "relay"])
    parser.add_argument("--mode", default="normal")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--name", default="Python Desk")
    parser.add_argument("--snapshot", default="")
    parser.add_argument("--decide", type=float, default=0.3)
    parser.add_argument("--space-name", default="")
    args = parser.parse_args()
    {"receive": receive, "send": send, "relay": relay}[args.role](args)


if __name__ == "__main__":
    main()
