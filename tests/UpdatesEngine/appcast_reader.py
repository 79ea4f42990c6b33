#!/usr/bin/env python3
"""A second appcast reader, written apart from the app's own over Python's xml.sax, for the tests to
hold the two against each other. Prints one JSON object: each feed file's name and its items.

The rules, as the app applies them:
- names as written (no namespaces); external entities never read; CDATA text is not read;
- text is gathered since the last element start, and trimmed (Unicode White_Space) at an end;
- inside an `item`: "title", "sparkle:version", "sparkle:shortVersionString" and
  "sparkle:minimumSystemVersion" keep their last text; a "sparkle:channel" drops the entry; the first
  `enclosure` outside "sparkle:deltas" is the download;
- an item needs an enclosure with attributes, a "url" that is a URI reference, and a version
  (enclosure attribute first, element second); the short version prefers the attribute, the minimum
  system the element; "length" is an optional sign and ASCII digits inside 64 bits;
- a document that breaks off keeps the items whose entries ended before.
"""
import json
import os
import re
import sys
import xml.sax
import xml.sax.handler

WHITE_SPACE = set(
    "\u0009\u000a\u000b\u000c\u000d\u0020\u0085\u00a0\u1680"
    + "".join(chr(c) for c in range(0x2000, 0x200B))
    + "\u2028\u2029\u202f\u205f\u3000"
)

# RFC 3986, appendix A, as a regular expression over a whole URI reference.
_UNRESERVED = r"[A-Za-z0-9\-._~]"
_PCT = r"%[0-9A-Fa-f]{2}"
_SUB = r"[!$&'()*+,;=]"
_PCHAR = f"(?:{_UNRESERVED}|{_PCT}|{_SUB}|[:@])"
_SEGMENT = f"{_PCHAR}*"
_SEGMENT_NZ = f"{_PCHAR}+"
_SEGMENT_NZ_NC = f"(?:{_UNRESERVED}|{_PCT}|{_SUB}|@)+"
_H16 = r"[0-9A-Fa-f]{1,4}"
_DEC = r"(?:25[0-5]|2[0-4][0-9]|1[0-9]{2}|[1-9]?[0-9])"
_V4 = rf"{_DEC}\.{_DEC}\.{_DEC}\.{_DEC}"
_LS32 = f"(?:{_H16}:{_H16}|{_V4})"
_V6 = "|".join([
    f"(?:{_H16}:){{6}}{_LS32}",
    f"::(?:{_H16}:){{5}}{_LS32}",
    f"(?:{_H16})?::(?:{_H16}:){{4}}{_LS32}",
    f"(?:(?:{_H16}:){{0,1}}{_H16})?::(?:{_H16}:){{3}}{_LS32}",
    f"(?:(?:{_H16}:){{0,2}}{_H16})?::(?:{_H16}:){{2}}{_LS32}",
    f"(?:(?:{_H16}:){{0,3}}{_H16})?::{_H16}:{_LS32}",
    f"(?:(?:{_H16}:){{0,4}}{_H16})?::{_LS32}",
    f"(?:(?:{_H16}:){{0,5}}{_H16})?::{_H16}",
    f"(?:(?:{_H16}:){{0,6}}{_H16})?::",
])
_IP_LITERAL = rf"\[(?:{_V6}|[vV][0-9A-Fa-f]+\.(?:{_UNRESERVED}|{_SUB}|:)+)\]"
_HOST = f"(?:{_IP_LITERAL}|(?:{_UNRESERVED}|{_PCT}|{_SUB})*)"
_AUTHORITY = f"(?:(?:{_UNRESERVED}|{_PCT}|{_SUB}|:)*@)?{_HOST}(?::[0-9]*)?"
_PATH_ABEMPTY = f"(?:/{_SEGMENT})*"
_PATH_ABSOLUTE = f"/(?:{_SEGMENT_NZ}(?:/{_SEGMENT})*)?"
_PATH_ROOTLESS = f"{_SEGMENT_NZ}(?:/{_SEGMENT})*"
_PATH_NOSCHEME = f"{_SEGMENT_NZ_NC}(?:/{_SEGMENT})*"
_QUERY = f"(?:{_PCHAR}|[/?])*"
_TAIL = f"(?:\\?{_QUERY})?(?:#{_QUERY})?"
_URI = f"[A-Za-z][A-Za-z0-9+\\-.]*:(?://{_AUTHORITY}{_PATH_ABEMPTY}|{_PATH_ABSOLUTE}|{_PATH_ROOTLESS}|){_TAIL}"
_RELATIVE = f"(?://{_AUTHORITY}{_PATH_ABEMPTY}|{_PATH_ABSOLUTE}|{_PATH_NOSCHEME}|){_TAIL}"
URI_REFERENCE = re.compile(f"(?:{_URI}|{_RELATIVE})", re.ASCII)


def is_url(text):
    return text != "" and URI_REFERENCE.fullmatch(text) is not None


def read_length(text):
    if not re.fullmatch(r"[+-]?[0-9]+", text, re.ASCII):
        return None
    value = int(text)
    return value if -(2**63) <= value < 2**63 else None


def trim(text):
    begin, end = 0, len(text)
    while begin < end and text[begin] in WHITE_SPACE:
        begin += 1
    while end > begin and text[end - 1] in WHITE_SPACE:
        end -= 1
    return text[begin:end]


FIELDS = ("title", "sparkle:version", "sparkle:shortVersionString", "sparkle:minimumSystemVersion")


class Reader(xml.sax.handler.ContentHandler):
    def __init__(self):
        super().__init__()
        self.items = []
        self.in_item = False
        self.on_channel = False
        self.in_deltas = False
        self.in_cdata = False
        self.text = []
        self.fields = {}
        self.enclosure = None

    # The lexical handler's calls.
    def startCDATA(self):
        self.in_cdata = True

    def endCDATA(self):
        self.in_cdata = False

    def startDTD(self, name, public_id, system_id):
        pass

    def endDTD(self):
        pass

    def comment(self, content):
        pass

    def startElement(self, name, attrs):
        self.text = []
        if name == "item":
            self.in_item, self.on_channel, self.in_deltas = True, False, False
            self.fields, self.enclosure = {}, None
        elif name == "enclosure":
            if self.in_item and not self.in_deltas and self.enclosure is None:
                self.enclosure = {k: attrs.getValue(k) for k in attrs.getNames()}
        elif name == "sparkle:deltas":
            self.in_deltas = True

    def characters(self, content):
        if not self.in_cdata:
            self.text.append(content)

    def endElement(self, name):
        if not self.in_item:
            return
        if name in FIELDS:
            self.fields[name] = trim("".join(self.text))
        elif name == "sparkle:channel":
            self.on_channel = True
        elif name == "sparkle:deltas":
            self.in_deltas = False
        elif name == "item":
            self.in_item = False
            if not self.on_channel:
                item = self.build()
                if item is not None:
                    self.items.append(item)

    def build(self):
        e = self.enclosure
        if not e or "url" not in e or not is_url(e["url"]):
            return None
        f = self.fields
        version = e.get("sparkle:version", f.get("sparkle:version"))
        if version is None:
            return None
        return {
            "title": f.get("title"),
            "version": version,
            "shortVersion": e.get("sparkle:shortVersionString", f.get("sparkle:shortVersionString")),
            "url": e["url"],
            "edSignature": e.get("sparkle:edSignature"),
            "length": read_length(e["length"]) if "length" in e else None,
            "minimumSystemVersion": f.get("sparkle:minimumSystemVersion", e.get("sparkle:minimumSystemVersion")),
        }


def read(path):
    reader = Reader()
    parser = xml.sax.make_parser()
    parser.setFeature(xml.sax.handler.feature_namespaces, False)
    parser.setFeature(xml.sax.handler.feature_external_ges, False)
    parser.setFeature(xml.sax.handler.feature_external_pes, False)
    parser.setContentHandler(reader)
    parser.setProperty(xml.sax.handler.property_lexical_handler, reader)
    try:
        parser.parse(path)
    except xml.sax.SAXException:
        pass
    return reader.items


if __name__ == "__main__":
    print(json.dumps({os.path.basename(p): read(p) for p in sys.argv[1:]}, ensure_ascii=False))
