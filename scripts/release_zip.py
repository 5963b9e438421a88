#!/usr/bin/env python3
"""Packs a folder into a zip that is the same bytes on every run: the folder itself as the one
top-level entry, entries in sorted order, every time stamp SOURCE_DATE_EPOCH (in UTC), fixed
permissions, no extra fields.

Usage: release_zip.py OUT.zip FOLDER
"""
import os
import sys
import time
import zipfile

# The zip format counts time from 1980; an older commit time is clamped to its start.
ZIP_EPOCH = 315532800


def entry(name, stamp, mode):
    info = zipfile.ZipInfo(name, date_time=stamp)
    info.create_system = 3  # Unix, so that external_attr carries the permissions below
    info.external_attr = mode << 16
    info.compress_type = zipfile.ZIP_STORED if name.endswith("/") else zipfile.ZIP_DEFLATED
    return info


def main(out, folder):
    epoch = int(os.environ["SOURCE_DATE_EPOCH"])
    stamp = time.gmtime(max(epoch, ZIP_EPOCH))[:6]
    folder = os.path.normpath(folder)
    top = os.path.basename(folder)
    paths = []
    for root, dirs, files in os.walk(folder):
        for d in dirs:
            paths.append(os.path.join(root, d) + "/")
        for f in files:
            paths.append(os.path.join(root, f))
    with zipfile.ZipFile(out, "w", compresslevel=9) as z:
        z.writestr(entry(top + "/", stamp, 0o40755), b"")
        for path in sorted(paths):
            name = top + "/" + os.path.relpath(path, folder).replace(os.sep, "/")
            if path.endswith("/"):
                z.writestr(entry(name + "/", stamp, 0o40755), b"")
            else:
                with open(path, "rb") as f:
                    z.writestr(entry(name, stamp, 0o100644), f.read())


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
