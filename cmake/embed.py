#!/usr/bin/env python3
"""Writes a C++ source that carries files as byte arrays:
embed.py OUT.cpp NAMESPACE NAME=FILE [NAME=FILE ...]
Each NAME becomes `extern const unsigned char NAME[]` (with a trailing zero byte, so a text file
can be read as a C string) and `extern const std::size_t NAMESize` (the file's length without it).
The bytes are written as one string literal, which compilers read far faster than a list of
numbers."""
import sys


def literal(data):
    lines = []
    for i in range(0, len(data), 64):
        lines.append('"' + "".join("\\%03o" % b for b in data[i : i + 64]) + '"')
    return "\n".join(lines) if lines else '""'


def main(argv):
    out, namespace, pairs = argv[1], argv[2], argv[3:]
    parts = [
        "// Generated at build time by cmake/embed.py; do not edit.",
        "#include <cstddef>",
        "",
        "// A file is one long literal on purpose; the language's minimum limit is a mere 64 KiB.",
        '#pragma GCC diagnostic ignored "-Woverlength-strings"',
        "",
        "namespace %s {" % namespace,
        "",
    ]
    for pair in pairs:
        name, path = pair.split("=", 1)
        with open(path, "rb") as f:
            data = f.read()
        parts += [
            "// %s, %d bytes." % (path, len(data)),
            "extern const unsigned char %s[];" % name,
            "extern const std::size_t %sSize;" % name,
            "alignas(4) const unsigned char %s[] =" % name,
            literal(data) + ";",
            "const std::size_t %sSize = %d;" % (name, len(data)),
            "",
        ]
    parts.append("}  // namespace %s" % namespace)
    text = "\n".join(parts) + "\n"
    with open(out, "w", encoding="utf-8") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
