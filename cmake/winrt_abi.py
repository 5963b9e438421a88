#!/usr/bin/env python3
"""Writes the C++ form of the Windows Runtime ABI table (src/winrt/winrt-abi.tsv).

    winrt_abi.py TABLE OUTDIR

OUTDIR/winrt/slots.h      typed slot constants, interface shapes, enumeration values
OUTDIR/winrt/iids.h       interface identifiers
OUTDIR/winrt/abi_table.h  every row again as data, for the test that reads the table itself

A table that is malformed or contradicts itself is refused: the message names the line and the
row, nothing is written and the exit status is 1. Files whose contents did not change are left
alone, so that a re-run does not rebuild everything that includes them.
"""

import os
import re
import sys

HEADER = ["interface", "iid", "slot", "method", "params", "sources"]
GUID = re.compile(r"[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$")
IDENT = re.compile(r"[A-Za-z_][A-Za-z0-9_]*$")
INTERFACE = re.compile(r"([A-Za-z_][A-Za-z0-9_]*)(`[0-9]+)?$")
ENUM_LINE = re.compile(r"# (\w+) \((i32|u32 flags)\): (.*)$")
ENUM_VALUE = re.compile(r"(\w+)=(0x[0-9A-Fa-f]+|-?[0-9]+)\b")
OTHER_ID = re.compile(r"# (I[A-Za-z0-9_]*) = (\S+)")
INSTANCE_ID = re.compile(r"# (TypedEventHandler<[^>]*>) = (\S+)")

# Where the own methods of an interface start, by what it derives from.
UNKNOWN_FIRST = 3
INSPECTABLE_FIRST = 6

SCALARS = {
    "u8": "uint8_t",
    "i16": "int16_t",
    "u16": "uint16_t",
    "i32": "int32_t",
    "u32": "uint32_t",
    "i64": "int64_t",
    "u64": "uint64_t",
    "bool": "abi::boolean",  # the 1-byte Windows Runtime Boolean
    "HSTRING": "HSTRING",
    "GUID": "guid",
    "void": "void",
}
ANY_VALUE = "abi::anyValue"
ANY_POINTER = "abi::anyPointer"


class Refused(Exception):
    pass


class Row:
    def __init__(self, line, interface, iid, slot, method, params):
        self.line = line
        self.interface = interface  # as the table spells it (generic ones with `N)
        self.name = INTERFACE.match(interface).group(1)  # the C++ name
        self.iid = iid
        self.slot = slot
        self.method = method
        self.params = params
        self.signature = None

    def where(self, path):
        return f"{path}:{self.line}: {self.interface}.{self.method}"


class Interface:
    def __init__(self, row):
        self.interface = row.interface
        self.name = row.name
        self.iid = row.iid
        self.rows = []
        self.first = 0
        self.inspectable = False

    @property
    def size(self):
        return self.first + len(self.rows)

    def base(self):
        if self.name in ("IUnknown", "IInspectable"):
            return self.name
        return "IInspectable-derived" if self.inspectable else "IUnknown-only"

    def settle(self, path):
        """Decides what the interface derives from and checks that its rows fill its table."""
        self.rows.sort(key=lambda r: r.slot)
        slots = {r.slot for r in self.rows}
        if self.name == "IUnknown":
            self.first = 0
        elif self.name == "IInspectable":
            self.first, self.inspectable = UNKNOWN_FIRST, True
        elif self.name.endswith("Handler") or {3, 4, 5} <= slots or max(slots) < INSPECTABLE_FIRST:
            self.first = UNKNOWN_FIRST  # delegates derive from IUnknown only
        else:
            self.first, self.inspectable = INSPECTABLE_FIRST, True
        for i, r in enumerate(self.rows):
            if r.slot < self.first:
                raise Refused(f"{r.where(path)}: slot {r.slot} is below {self.first}, the first slot an "
                              f"{self.base()} interface leaves free")
            if r.slot != self.first + i:
                raise Refused(f"{r.where(path)}: slot {r.slot} leaves slot {self.first + i} without a row "
                              f"(the own methods of an {self.base()} interface fill slots {self.first} on)")


def split_top(text, sep):
    """Splits at `sep` outside <> and ()."""
    parts, depth, cur = [], 0, ""
    for c in text:
        if c in "<(":
            depth += 1
        elif c in ">)":
            depth -= 1
        if c == sep and depth == 0:
            parts.append(cur)
            cur = ""
        else:
            cur += c
    parts.append(cur)
    return parts


def leading_type(text):
    """The type at the start of one parameter: up to the first blank outside <> and ()."""
    depth = 0
    for i, c in enumerate(text):
        if c in "<(":
            depth += 1
        elif c in ">)":
            depth -= 1
        elif c == " " and depth == 0:
            return text[:i]
    return text


def cpp_type(token, out):
    """The C++ parameter type of one table type; `out` adds the address the caller passes."""
    stars = len(token) - len(token.rstrip("*"))
    base = token.rstrip("*")
    m = re.fullmatch(r"\w+\((\w+)\)", base)  # TimeSpan(i64), EventRegistrationToken(i64)
    if m and m.group(1) in SCALARS:
        base = m.group(1)
    if base == "T":  # a generic argument: any value, or the address of one
        return ANY_POINTER if out or stars else ANY_VALUE
    if base in SCALARS:
        t = SCALARS[base] + "*" * stars
    elif stars:  # an interface, runtime class, delegate or generic instance
        t = "void" + "*" * stars
    else:
        return ANY_POINTER if out else ANY_VALUE
    return t + "*" if out else t


def signature(params):
    """The C++ function type of a method (the object pointer first) from the params column."""
    parts = split_top(params, ";")
    text = parts[0].strip()
    result = "HRESULT"
    for tail in parts[1:]:
        m = re.match(r"\s*returns (\w+)", tail)
        if m:
            result = SCALARS.get(m.group(1), "HRESULT")
    args = ["void*"]
    if text != "(none)":
        for p in split_top(text, ","):
            p = p.strip()
            if not p:
                raise ValueError("an empty parameter")
            out = p.startswith("out ")
            if out:
                p = p[4:].lstrip()
            const = p.startswith("const ")
            if const:
                p = p[6:].lstrip()
            t = cpp_type(leading_type(p), out)
            args.append("const " + t if const else t)
    return f"{result}({', '.join(args)})"


def parse(path):
    """Reads the table: rows by interface, enumerations, other and instance identifiers."""
    with open(path, encoding="utf-8", newline="") as f:
        lines = f.read().split("\n")
    interfaces = {}  # table name -> Interface, in the order of first appearance
    by_name = {}  # C++ name -> Interface
    by_iid = {}  # lower-case IID -> Interface
    enums = {}  # name -> (type, [(value name, value, line)])
    others = {}  # name -> (iid, line)
    instances = []  # (text, iid, line)
    seen_header = False
    for n, raw in enumerate(lines, 1):
        line = raw.rstrip("\r")
        if not line.strip():
            continue
        if line.startswith("#"):
            parse_comment(path, n, line, enums, others, instances)
            continue
        cells = line.split("\t")
        if not seen_header:
            if cells != HEADER:
                raise Refused(f"{path}:{n}: the first row must be the header {' '.join(HEADER)} (tab-separated)")
            seen_header = True
            continue
        where = f"{path}:{n}: {cells[0]}.{cells[3] if len(cells) > 3 else '?'}"
        if len(cells) != len(HEADER):
            raise Refused(f"{where}: {len(cells)} columns; a row has {len(HEADER)} ({', '.join(HEADER)})")
        interface, iid_cell, slot_cell, method, params, _ = cells
        if not INTERFACE.match(interface):
            raise Refused(f"{where}: interface name {interface!r} is not an identifier (generic ones end in `N)")
        if not IDENT.match(method):
            raise Refused(f"{where}: method name {method!r} is not an identifier")
        iid = iid_cell.split(" ", 1)[0]
        remark = iid_cell[len(iid):].strip()
        if not GUID.match(iid) or (remark and not (remark.startswith("(") and remark.endswith(")"))):
            raise Refused(f"{where}: IID {iid_cell!r} is not a GUID (8-4-4-4-12 hex digits, then an optional remark in parentheses)")
        iid = iid.lower()
        if not re.fullmatch(r"[0-9]+", slot_cell):
            raise Refused(f"{where}: slot {slot_cell!r} is not a number")
        if not params.strip():
            raise Refused(f"{where}: no parameters given (a method without any says (none))")
        row = Row(n, interface, iid, int(slot_cell), method, params)
        try:
            row.signature = signature(params)
        except ValueError as e:
            raise Refused(f"{where}: params {params!r}: {e}")

        itf = interfaces.get(interface)
        if itf is None:
            itf = Interface(row)
            if itf.name in by_name:
                raise Refused(f"{where}: {interface} and {by_name[itf.name].interface} share the C++ name {itf.name}")
            if iid in by_iid:
                raise Refused(f"{where}: IID {iid} is already the IID of {by_iid[iid].interface}")
            interfaces[interface] = itf
            by_name[itf.name] = itf
            by_iid[iid] = itf
        elif iid != itf.iid:
            raise Refused(f"{where}: IID {iid} contradicts {itf.iid} given for {interface} at line {itf.rows[0].line}")
        for other in itf.rows:
            if other.slot == row.slot:
                raise Refused(f"{where}: slot {row.slot} is already {other.method} (line {other.line})")
            if other.method == row.method:
                raise Refused(f"{where}: {interface} already has {row.method} (line {other.line}, slot {other.slot})")
        itf.rows.append(row)
    if not seen_header:
        raise Refused(f"{path}: no header row and no rows")

    for itf in interfaces.values():
        itf.settle(path)
    for name, (iid, line) in others.items():
        if iid in by_iid:
            raise Refused(f"{path}:{line}: IID {iid} of {name} is already the IID of {by_iid[iid].interface}")
        if name in by_name:
            raise Refused(f"{path}:{line}: {name} has rows already")
    return list(interfaces.values()), enums, others, instances


def parse_comment(path, n, line, enums, others, instances):
    m = ENUM_LINE.match(line)
    if m:
        name, kind, body = m.groups()
        if name in enums:
            raise Refused(f"{path}:{n}: enumeration {name} is listed already (line {enums[name][2]})")
        values = []
        for v in ENUM_VALUE.finditer(body):
            value = int(v.group(2), 0)
            lo, hi = (-(1 << 31), (1 << 31) - 1) if kind == "i32" else (0, (1 << 32) - 1)
            if not lo <= value <= hi:
                raise Refused(f"{path}:{n}: {name}.{v.group(1)} = {v.group(2)} does not fit {kind}")
            if any(v.group(1) == w[0] for w in values):
                raise Refused(f"{path}:{n}: {name}.{v.group(1)} is given twice")
            values.append((v.group(1), v.group(2), value))
        if not values:
            raise Refused(f"{path}:{n}: enumeration {name} lists no Name=value pairs")
        enums[name] = ("int32_t" if kind == "i32" else "uint32_t", values, n)
        return
    m = OTHER_ID.match(line)
    if m:
        name, iid = m.groups()
        if not GUID.match(iid):
            raise Refused(f"{path}:{n}: IID {iid!r} of {name} is not a GUID")
        if name in others:
            raise Refused(f"{path}:{n}: {name} is listed already (line {others[name][1]})")
        others[name] = (iid.lower(), n)
        return
    m = INSTANCE_ID.match(line)
    if m:
        text, iid = m.groups()
        if not GUID.match(iid):
            raise Refused(f"{path}:{n}: IID {iid!r} of {text} is not a GUID")
        instances.append((text, iid.lower(), n))


PREAMBLE = "// Generated by cmake/winrt_abi.py from src/winrt/winrt-abi.tsv; edit the table, not this file.\n"


def slots_h(interfaces, enums):
    o = [PREAMBLE, """#pragma once
// Every vtable slot and enumeration value of winrt-abi.tsv:
//   slot::IGattCharacteristic::WriteValueWithOptionAsync == 17
//   abi::GattCommunicationStatus::AccessDenied == 3
// A slot carries its interface and its method's signature (winrt/abi.h); itf::X is the shape of
// interface X's function table. Generic interfaces carry their generic name.

#include <cstdint>

#include "winrt/abi.h"

namespace tavo {

namespace itf {
"""]
    for itf in interfaces:
        o.append(f"struct {itf.name} {{  // {itf.base()}\n"
                 f"  static constexpr const char* name = \"{itf.interface}\";\n"
                 f"  static constexpr int first = {itf.first};\n"
                 f"  static constexpr int size = {itf.size};\n"
                 f"  static constexpr bool inspectable = {'true' if itf.inspectable else 'false'};\n"
                 f"}};\n")
    o.append("}  // namespace itf\n\nnamespace slot {\n")
    for itf in interfaces:
        o.append(f"namespace {itf.name} {{\n")
        for r in itf.rows:
            o.append(f"inline constexpr slotOf<itf::{itf.name}, {r.signature}> {r.method}{{{r.slot}}};\n")
        o.append(f"}}  // namespace {itf.name}\n")
    o.append("}  // namespace slot\n\nnamespace abi {\n")
    for name, (ctype, values, _) in enums.items():
        o.append(f"namespace {name} {{\n")
        for vname, text, _ in values:
            o.append(f"inline constexpr {ctype} {vname} = {text};\n")
        o.append(f"}}  // namespace {name}\n")
    o.append("}  // namespace abi\n\n}  // namespace tavo\n")
    return "".join(o)


def iids_h(interfaces, others):
    o = [PREAMBLE, """#pragma once
// The identifier of every interface of winrt-abi.tsv (generic interfaces: their generic IID,
// from which the instance IIDs are derived).

#include "winrt/guid.h"

namespace tavo::iid {
"""]
    for itf in interfaces:
        o.append(f"inline constexpr guid {itf.name} = G(\"{itf.iid}\");\n")
    for name, (iid, _) in others.items():
        o.append(f"inline constexpr guid {name} = G(\"{iid}\");\n")
    o.append("}  // namespace tavo::iid\n")
    return "".join(o)


def abi_table_h(interfaces, enums, others, instances):
    o = [PREAMBLE, """#pragma once
// winrt-abi.tsv as data, each entry built from the generated constants, for the test that reads
// the table itself and compares.

#include <cstdint>

#include "winrt/iids.h"
#include "winrt/slots.h"

namespace tavo::abi {

struct methodRow {
  const char* interface;  // as the table spells it
  const char* method;
  int slot;
  int first;  // of the interface's own methods
  int size;   // of the interface's function table
  guid iid;
};
struct enumRow {
  const char* enumeration;
  const char* name;
  int64_t value;
};
struct identifierRow {
  const char* name;  // an interface name, or a TypedEventHandler<Sender,Args> instance
  guid iid;
};

inline constexpr methodRow methodRows[] = {
"""]
    for itf in interfaces:
        for r in itf.rows:
            o.append(f"    {{\"{itf.interface}\", \"{r.method}\", slot::{itf.name}::{r.method}, itf::{itf.name}::first, "
                     f"itf::{itf.name}::size, iid::{itf.name}}},\n")
    o.append("};\n\ninline constexpr enumRow enumRows[] = {\n")
    for name, (_, values, _) in enums.items():
        for vname, _, _ in values:
            o.append(f"    {{\"{name}\", \"{vname}\", int64_t(abi::{name}::{vname})}},\n")
    o.append("};\n\n// The identifiers the table gives outside its rows.\ninline constexpr identifierRow otherIdentifiers[] = {\n")
    for name in others:
        o.append(f"    {{\"{name}\", iid::{name}}},\n")
    o.append("};\n\n// The instance IIDs the table records (derived, not called by name).\n"
             "inline constexpr identifierRow instanceIdentifiers[] = {\n")
    for text, iid, _ in instances:
        o.append(f"    {{\"{text}\", G(\"{iid}\")}},\n")
    o.append("};\n\n}  // namespace tavo::abi\n")
    return "".join(o)


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8", newline="") as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    os.makedirs(os.path.dirname(path), exist_ok=True)
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)
    os.replace(tmp, path)


def main(argv):
    if len(argv) != 3:
        print("usage: winrt_abi.py TABLE OUTDIR", file=sys.stderr)
        return 2
    table, outdir = argv[1], argv[2]
    try:
        interfaces, enums, others, instances = parse(table)
    except Refused as e:
        print(f"winrt-abi: {e}", file=sys.stderr)
        return 1
    except (OSError, UnicodeDecodeError) as e:
        print(f"winrt-abi: {table}: {e}", file=sys.stderr)
        return 1
    out = os.path.join(outdir, "winrt")
    write_if_changed(os.path.join(out, "slots.h"), slots_h(interfaces, enums))
    write_if_changed(os.path.join(out, "iids.h"), iids_h(interfaces, others))
    write_if_changed(os.path.join(out, "abi_table.h"), abi_table_h(interfaces, enums, others, instances))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
