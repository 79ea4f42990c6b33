"""The plain-Python reading the catalogue is measured against: for every bundle directly in
<root>/Applications or one subfolder down, parse its Info.plist and those of the bundles in its
six embedded-bundle folders with plistlib, and read the first 4 KiB of its executable."""
import os
import plistlib
import sys

EMBEDDED = ("Contents/Library/LoginItems", "Contents/PlugIns", "Contents/XPCServices",
            "Contents/Library/SystemExtensions", "Contents/Helpers", "Contents/Library/LaunchServices")


def bundles(folder):
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        if name.endswith(".app"):
            yield path
        elif not name.startswith(".") and os.path.isdir(path) and not os.path.islink(path):
            for sub in sorted(os.listdir(path)):
                if sub.endswith(".app"):
                    yield os.path.join(path, sub)


def info(bundle):
    try:
        with open(os.path.join(bundle, "Contents/Info.plist"), "rb") as f:
            return plistlib.load(f)
    except (OSError, plistlib.InvalidFileException, ValueError):
        return None


def main():
    root = sys.argv[1]
    apps = embedded = 0
    for bundle in bundles(os.path.join(root, "Applications")):
        plist = info(bundle)
        if not isinstance(plist, dict):
            continue
        apps += 1
        for folder in EMBEDDED:
            try:
                entries = os.listdir(os.path.join(bundle, folder))
            except OSError:
                continue
            for entry in entries:
                inner = info(os.path.join(bundle, folder, entry))
                if isinstance(inner, dict) and isinstance(inner.get("CFBundleIdentifier"), str):
                    embedded += 1
        executable = plist.get("CFBundleExecutable")
        if isinstance(executable, str):
            try:
                with open(os.path.join(bundle, "Contents/MacOS", executable), "rb") as f:
                    f.read(4096)
            except OSError:
                pass
    print(f"{apps} apps, {embedded} embedded bundles")


main()
