#!/usr/bin/env python3
"""Fixture XProtect bundles for the threat list tests, and an independent reading of their counts.

  xprotect_fixture.py write <Contents folder> xml|binary
      writes Info.plist, Resources/XProtect.plist and Resources/XProtect.meta.plist with plistlib
      (gk.db is made by the test with the sqlite3 command line)
  xprotect_fixture.py count <indicators.json> <Contents folder>...
      prints "appleCount N kivCount N" for each folder, read with plistlib, sqlite3 and json alone
"""
import json
import os
import plistlib
import re
import sqlite3
import sys

EXE = "public.unix-executable"
DYLIB = "com.apple.mach-o-dylib"
ID_A = bytes(range(0x10, 0x24))          # 20 bytes
ID_B = bytes(range(0xA0, 0xB4))


def cond(type_id=EXE, identity=None, pattern=None, name=None, size=None, match_file=True):
    d = {}
    f = {}
    if type_id is not None:
        f["NSURLTypeIdentifierKey"] = type_id
    if name is not None:
        f["NSURLNameKey"] = name
    if size is not None:
        f["NSURLFileSizeKey"] = size
    if match_file:
        d["MatchFile"] = f
    if identity is not None:
        d["Identity"] = identity
    if pattern is not None:
        d["Pattern"] = pattern
    return d


ENTRIES = [
    {"Description": "Plain.Identity", "Matches": [cond(identity=ID_A)]},
    {"Description": "Plain.Identity.Later", "Matches": [cond(identity=ID_A)]},
    {"Description": "Dylib.Identity", "Matches": [cond(type_id=DYLIB, identity=ID_B)]},
    {"Description": "Identity.With.Size", "Matches": [cond(identity=ID_A, size=4096)]},
    {"Description": "Identity.With.Pattern", "Matches": [cond(identity=ID_A, pattern="CAFE00")]},
    {"Description": "Identity.Not.Executable", "Matches": [cond(type_id="public.data", identity=ID_A)]},
    {"Description": "Two.Identities", "Matches": [cond(identity=ID_A), cond(identity=ID_B)]},
    {"Matches": [cond(identity=ID_B)]},
    {"Description": "Empty.Matches", "Matches": []},
    {"Description": "Matches.Not.Dictionaries", "Matches": [cond(pattern="00"), "text"]},
    {"Description": 7, "Matches": [cond(pattern="00")]},
    {"Description": "Odd.Pattern", "Matches": [cond(pattern="ABC", name="odd")]},
    {"Description": "NonHex.Pattern", "Matches": [cond(pattern="zz00", name="nonhex")]},
    {"Description": "Empty.Pattern", "Matches": [cond(pattern="")]},
    {"Description": "Mixed.Case.Pattern", "Matches": [cond(pattern="aBcD0f")]},
    {"Description": "Real.Size", "Matches": [cond(size=1234.0)]},
    {"Description": "Nested", "Matches": [
        {"MatchType": "MatchAny", "Matches": [cond(pattern="0102"), cond(name="evil")]},
        {"MatchType": "MatchAll", "Matches": [cond(pattern="0304"), cond(type_id=DYLIB, size=99)]},
        cond(pattern="0506"),
    ]},
    {"Description": "Any.Without.Children", "Matches": [{"MatchType": "MatchAny"}]},
    {"Description": "All.Children.Not.Dictionaries", "Matches": [{"MatchType": "MatchAll", "Matches": ["x"]}]},
    {"Description": "MatchType.Not.Text", "Matches": [dict(cond(pattern="0708"), MatchType=3)]},
    {"Description": "MatchFile.Not.Dictionary", "Matches": [{"MatchFile": "x", "Pattern": "0910"}]},
    {"Description": "Identity.As.Text", "Matches": [cond(identity=None, pattern="1112") | {"Identity": "abc"}]},
]

META = {
    "ExtensionBlacklist": {
        "Extensions": [
            {"CFBundleIdentifier": "com.bad.ext", "Developer Identifier": "TEAM000001"},
            {"CFBundleIdentifier": "com.bad.ext", "Developer Identifier": "TEAM000001"},
            {"CFBundleIdentifier": "com.noteam.ext"},
            {"CFBundleIdentifier": 5, "Developer Identifier": "TEAM000002"},
            {"CFBundleIdentifier": "com.bad.other", "Developer Identifier": "TEAM000002"},
        ]
    }
}

INFO = {"CFBundleShortVersionString": "5284", "CFBundleIdentifier": "com.apple.XProtect"}


def write(contents, fmt):
    kind = plistlib.FMT_XML if fmt == "xml" else plistlib.FMT_BINARY
    os.makedirs(os.path.join(contents, "Resources"), exist_ok=True)
    for name, value in (("Info.plist", INFO), ("Resources/XProtect.plist", ENTRIES),
                        ("Resources/XProtect.meta.plist", META)):
        with open(os.path.join(contents, name), "wb") as f:
            plistlib.dump(value, f, fmt=kind)


def load(path):
    try:
        with open(path, "rb") as f:
            return plistlib.load(f)
    except Exception:
        return None


def dictionaries(value):
    if isinstance(value, list) and all(isinstance(v, dict) for v in value):
        return value
    return None


def is_plain_identity(matches):
    if len(matches) != 1:
        return None
    m = matches[0]
    kind = m.get("MatchType") if isinstance(m.get("MatchType"), str) else "Match"
    if kind in ("MatchAll", "MatchAny"):
        return None
    f = m.get("MatchFile") if isinstance(m.get("MatchFile"), dict) else {}
    executable = f.get("NSURLTypeIdentifierKey") in (EXE, DYLIB)
    identity = m.get("Identity") if isinstance(m.get("Identity"), bytes) else None
    pattern = m.get("Pattern")
    has_pattern = isinstance(pattern, str) and re.fullmatch(r"([0-9a-fA-F]{2})*", pattern) is not None
    has_name = isinstance(f.get("NSURLNameKey"), str)
    size = f.get("NSURLFileSizeKey")
    has_size = isinstance(size, (int, float)) and not isinstance(size, bool)
    if identity is not None and executable and not has_pattern and not has_name and not has_size:
        return identity.hex()
    return None


def count(indicators_path, contents):
    resources = os.path.join(contents, "Resources")
    apple = 0
    db_path = os.path.join(resources, "gk.db")
    if os.path.exists(db_path):
        try:
            db = sqlite3.connect("file:%s?mode=ro" % db_path, uri=True)
            for sql in ("SELECT lower(hex(hash)) FROM blocked_hashes WHERE flags = 0",
                        "SELECT team_id FROM blocked_teams WHERE flags = 0"):
                try:
                    apple += len({row[0] for row in db.execute(sql) if row[0] is not None})
                except sqlite3.Error:
                    pass
            db.close()
        except sqlite3.Error:
            pass
    identities, signatures = set(), 0
    entries = dictionaries(load(os.path.join(resources, "XProtect.plist")))
    for entry in entries or []:
        matches = dictionaries(entry.get("Matches"))
        if not isinstance(entry.get("Description"), str) or not matches:
            continue
        identity = is_plain_identity(matches)
        if identity is not None:
            identities.add(identity)
        else:
            signatures += 1
    apple += len(identities) + signatures
    meta = load(os.path.join(resources, "XProtect.meta.plist"))
    block = meta.get("ExtensionBlacklist") if isinstance(meta, dict) else None
    extensions = dictionaries(block.get("Extensions")) if isinstance(block, dict) else None
    apple += len({e["Developer Identifier"] + "|" + e["CFBundleIdentifier"] for e in extensions or []
                  if isinstance(e.get("CFBundleIdentifier"), str) and isinstance(e.get("Developer Identifier"), str)})
    forms = {"sha256": r"[0-9a-f]{64}", "cdhash": r"[0-9a-f]{40}", "teamID": r"[A-Z0-9]{10}",
             "bundleID": r"[A-Za-z0-9.\-]{3,255}"}
    with open(indicators_path) as f:
        kiv = {(t["kind"], t["value"]) for t in json.load(f) if re.fullmatch(forms[t["kind"]], t["value"])}
    print("appleCount %d kivCount %d" % (apple, len(kiv)))


if __name__ == "__main__":
    if sys.argv[1] == "write":
        write(sys.argv[2], sys.argv[3])
    else:
        for folder in sys.argv[3:]:
            count(sys.argv[2], folder)
