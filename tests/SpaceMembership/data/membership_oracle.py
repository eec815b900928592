#!/usr/bin/python3
"""An independent reading of the membership log's canonical bytes, for the tests.

  canonical: stdin holds a JSON array of operations in their stored form (dates as seconds
             since 2001); prints for each the hex of its signing data, of its canonical data
             with the signature, and its head.
  sign:      stdin holds one createSpace operation; gives its creator a fresh Ed25519 key,
             signs the signing data with python3-cryptography and prints the signed operation.
"""
import base64
import hashlib
import json
import sys

DATE_KEYS = {"createdAt", "updatedAt", "removedAt"}
ROLE_ORDER = ["viewer", "member", "admin", "owner"]


def milliseconds(seconds_since_2001):
    # Seconds since 1970 first, then milliseconds: the order every device uses.
    value = (float(seconds_since_2001) + 978307200.0) * 1000.0
    return int(value) if value == int(value) else value


def canonical(value, key=None):
    if isinstance(value, dict):
        return {k: canonical(v, k) for k, v in value.items()}
    if isinstance(value, list):
        if key == "roles":
            return sorted(set(value), key=ROLE_ORDER.index)
        return [canonical(v) for v in value]
    if key in DATE_KEYS:
        return milliseconds(value)
    return value


def dumps(value):
    return json.dumps(value, sort_keys=True, separators=(",", ":"), ensure_ascii=False).encode("utf-8")


def signed_content(operation):
    content = {k: canonical(v, k) for k, v in operation.items() if k != "signature"}
    content["previousMembershipHeads"] = sorted(set(h.strip().lower() for h in operation["previousMembershipHeads"]))
    return content


def main():
    command = sys.argv[1]
    document = json.loads(sys.stdin.buffer.read().decode("utf-8"))
    if command == "canonical":
        rows = []
        for operation in document:
            signing = dumps(signed_content(operation))
            full = dumps({"signature": operation["signature"], "signedContent": signed_content(operation)})
            rows.append({"signing": signing.hex(), "canonical": full.hex(), "head": hashlib.sha256(full).hexdigest()})
        print(json.dumps(rows))
    elif command == "sign":
        from cryptography.hazmat.primitives.asymmetric.ed25519 import Ed25519PrivateKey
        from cryptography.hazmat.primitives.serialization import Encoding, PublicFormat

        key = Ed25519PrivateKey.generate()
        public = key.public_key().public_bytes(Encoding.Raw, PublicFormat.Raw)
        document["kind"]["createSpace"]["creatorDevice"]["publicKey"] = base64.b64encode(public).decode("ascii")
        document["signature"] = base64.b64encode(key.sign(dumps(signed_content(document)))).decode("ascii")
        print(json.dumps(document))


main()
