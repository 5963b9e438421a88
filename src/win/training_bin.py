#!/usr/bin/env python3
"""Writes the sample BIN of the training program: 12 KiB (three flash pages) of made-up firmware,
the same bytes on every build: a short text header, then a pseudo-random body."""
import sys

SIZE = 12288


def sample():
    head = b"TAVO TRAINING SAMPLE FIRMWARE - NOT FOR A REAL MODULE\0"
    body = bytearray()
    x = 0x2545F491
    while len(head) + len(body) < SIZE:
        x ^= (x << 13) & 0xFFFFFFFF
        x ^= x >> 17
        x ^= (x << 5) & 0xFFFFFFFF
        body.append(x & 0xFF)
    return head + bytes(body)


if __name__ == "__main__":
    with open(sys.argv[1], "wb") as f:
        f.write(sample())
