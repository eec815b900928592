#!/usr/bin/python3
"""Reads the automation values straight from defaults.sqlite and checks their stored form.

Usage: check_automation_store.py DB SPACE_ID SCOPE ASSIGNMENT_ID DEVICE_ID
Prints "ok" and exits 0, or prints what is wrong and exits 1.
"""
import hashlib
import json
import re
import sqlite3
import sys

UUID = re.compile(r"^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$")
problems = []


def sorted_pairs(pairs):
    keys = [k for k, _ in pairs]
    if keys != sorted(keys):
        problems.append("members out of order: %r" % keys)
    return dict(pairs)


def walk_uuids(value, path):
    if isinstance(value, dict):
        for k, v in value.items():
            walk_uuids(v, path + "." + k)
    elif isinstance(value, list):
        for i, v in enumerate(value):
            walk_uuids(v, "%s[%d]" % (path, i))
    elif isinstance(value, str) and UUID.match(value) and value != value.upper():
        problems.append("lower-case identifier at %s" % path)


def identity(parts):
    encoded = b""
    for part in ["1"] + parts:
        raw = part.encode("utf-8")
        encoded += str(len(raw)).encode() + b":" + raw
    return "v1:" + hashlib.sha256(encoded).hexdigest()


def main():
    db, space, scope, assignment, device = sys.argv[1:6]
    rows = dict(sqlite3.connect(db).execute("SELECT key, value FROM defaults").fetchall())
    config_key = "Orlentis.space.%s.automation.config.v1" % space
    observations_key = "Orlentis.local.%s.automation.observations.v1" % space
    admissions_key = "Orlentis.automation.admissions.v1"
    expected_members = {
        config_key: ["actions", "assignments", "deviceWideCameraIDs", "monitoredCameraIDs", "rules"],
        observations_key: ["history", "learnedTypes"],
    }
    for key in (config_key, observations_key, admissions_key):
        if key not in rows:
            problems.append("missing key %s" % key)
            continue
        value = json.loads(bytes(rows[key]).decode("utf-8"), object_pairs_hook=sorted_pairs)
        if key in expected_members and sorted(value) != expected_members[key]:
            problems.append("%s has members %r" % (key, sorted(value)))
        walk_uuids(value, key)
        if key == admissions_key:
            entry = identity([scope, assignment.upper(), device])
            if entry not in value:
                problems.append("no admission entry %s among %r" % (entry, list(value)))
            elif sorted(value[entry]) != ["acceptedAt", "deliveries"]:
                problems.append("admission entry has members %r" % sorted(value[entry]))
    print("\n".join(problems) if problems else "ok")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
