#!/usr/bin/env python3
"""The ABI generator refuses malformed and contradictory tables with a message naming the row.

    abi_generator_test.py GENERATOR [TABLE]

Each case edits a small valid table; the generator must exit 1, name the line and the row, say
what is wrong, and write nothing. The valid table, and the project's own TABLE when given, must
be accepted.
"""

import os
import subprocess
import sys
import tempfile
import unittest

GENERATOR = None
PROJECT_TABLE = None

IUNKNOWN = "00000000-0000-0000-c000-000000000046"
IINSPECTABLE = "af86e2e0-b12d-4c6a-9c5a-d7aa65101e90"
IFOO = "11111111-2222-3333-4444-555555555555"
IBAR = "66666666-7777-8888-9999-aaaaaaaaaaaa"
HANDLER = "bbbbbbbb-cccc-dddd-eeee-ffffffffffff"

# Line numbers of the rows below, as the messages give them.
VALID = [
    "interface\tiid\tslot\tmethod\tparams\tsources",  # 1
    "# A small table in the project's format.",  # 2
    f"IUnknown\t{IUNKNOWN}\t0\tQueryInterface\tconst GUID* riid (by address), out void* obj; returns HRESULT\ts",  # 3
    f"IUnknown\t{IUNKNOWN}\t1\tAddRef\t(none); returns u32 new count\ts",  # 4
    f"IUnknown\t{IUNKNOWN}\t2\tRelease\t(none); returns u32 new count\ts",  # 5
    f"IInspectable\t{IINSPECTABLE}\t3\tGetIids\tout u32 count, out GUID* iids\ts",  # 6
    f"IInspectable\t{IINSPECTABLE}\t4\tGetRuntimeClassName\tout HSTRING className\ts",  # 7
    f"IInspectable\t{IINSPECTABLE}\t5\tGetTrustLevel\tout i32 trustLevel(TrustLevel)\ts",  # 8
    f"IFoo\t{IFOO}\t6\tget_Size\tout u16 size\ts",  # 9
    f"IFoo\t{IFOO}\t7\tput_Flag\tbool value\ts",  # 10
    f"IFoo\t{IFOO}\t8\tOpenAsync\tGUID uuid (by value), i32 mode(Mode), out IAsyncOperation<Foo(i32)>*\ts",  # 11
    f"IBar\t{IBAR}\t3\tBuffer\tout u8* data (raw; not owned)\ts",  # 12
    f"FooHandler`1\t{HANDLER} (generic PIID)\t3\tInvoke\tIFoo<T>* sender, T value\ts",  # 13
    "# Mode (i32): Closed=0 Open=1 (Open: later versions)",  # 14
    "# Kinds (u32 flags): None=0 Pin=0x4",  # 15
    "# IAgileObject = 94ea2b94-e9cc-49e0-c0ff-ee64ca8f5b90 (a marker)",  # 16
    "# TypedEventHandler<Foo,IInspectable> = 0a0b0c0d-0000-5000-8000-000000000001",  # 17
]


def replaced(line, text):
    rows = list(VALID)
    rows[line - 1] = text
    return rows


def added(text):
    return VALID + [text]  # line 18


# (name, table rows, what the message must contain)
CASES = [
    ("duplicate slot", added(f"IFoo\t{IFOO}\t7\tput_Other\tu16 value\ts"),
     "table.tsv:18: IFoo.put_Other: slot 7 is already put_Flag (line 10)"),
    ("duplicate method", added(f"IFoo\t{IFOO}\t9\tget_Size\tout u16 size\ts"),
     "table.tsv:18: IFoo.get_Size: IFoo already has get_Size (line 9, slot 6)"),
    ("slot below the first an IInspectable-derived interface leaves free", added(f"IFoo\t{IFOO}\t5\tExtra\t(none)\ts"),
     "table.tsv:18: IFoo.Extra: slot 5 is below 6, the first slot an IInspectable-derived interface leaves free"),
    ("slot among IUnknown's", added(f"IBar\t{IBAR}\t2\tExtra\t(none)\ts"),
     "table.tsv:18: IBar.Extra: slot 2 is below 3, the first slot an IUnknown-only interface leaves free"),
    ("IInspectable-derived table with a hole", added(f"IFoo\t{IFOO}\t10\tLater\t(none)\ts"),
     "table.tsv:18: IFoo.Later: slot 10 leaves slot 9 without a row"),
    ("delegate past IUnknown's entries", replaced(13, f"FooHandler`1\t{HANDLER}\t6\tInvoke\tT value\ts"),
     "table.tsv:13: FooHandler`1.Invoke: slot 6 leaves slot 3 without a row"),
    ("interface starting past IUnknown's entries", added(f"IBaz\t{HANDLER[:-1]}0\t4\tDo\t(none)\ts"),
     "table.tsv:18: IBaz.Do: slot 4 leaves slot 3 without a row"),
    ("IID not a GUID", replaced(12, f"IBar\t6666666-7777-8888-9999-aaaaaaaaaaaa\t3\tBuffer\tout u8* data\ts"),
     "table.tsv:12: IBar.Buffer: IID '6666666-7777-8888-9999-aaaaaaaaaaaa' is not a GUID"),
    ("IID with stray text", replaced(12, f"IBar\t{IBAR}x\t3\tBuffer\tout u8* data\ts"),
     f"table.tsv:12: IBar.Buffer: IID '{IBAR}x' is not a GUID"),
    ("IID contradicting the interface's", added(f"IFoo\t{IBAR}\t9\tMore\t(none)\ts"),
     f"table.tsv:18: IFoo.More: IID {IBAR} contradicts {IFOO} given for IFoo at line 9"),
    ("two interfaces, one IID", added(f"IBaz\t{IFOO}\t6\tDo\t(none)\ts"),
     f"table.tsv:18: IBaz.Do: IID {IFOO} is already the IID of IFoo"),
    ("a column missing", replaced(10, f"IFoo\t{IFOO}\t7\tput_Flag\tbool value"),
     "table.tsv:10: IFoo.put_Flag: 5 columns; a row has 6"),
    ("a column too many", replaced(10, f"IFoo\t{IFOO}\t7\tput_Flag\tbool value\ts\textra"),
     "table.tsv:10: IFoo.put_Flag: 7 columns; a row has 6"),
    ("slot not a number", replaced(10, f"IFoo\t{IFOO}\tseven\tput_Flag\tbool value\ts"),
     "table.tsv:10: IFoo.put_Flag: slot 'seven' is not a number"),
    ("method not an identifier", replaced(10, f"IFoo\t{IFOO}\t7\tput Flag\tbool value\ts"),
     "table.tsv:10: IFoo.put Flag: method name 'put Flag' is not an identifier"),
    ("no parameters column text", replaced(10, f"IFoo\t{IFOO}\t7\tput_Flag\t\ts"),
     "table.tsv:10: IFoo.put_Flag: no parameters given"),
    ("no header", VALID[1:], "table.tsv:2: the first row must be the header"),
    ("enumeration value twice", added("# Other (i32): A=0 A=1"), "table.tsv:18: Other.A is given twice"),
    ("enumeration value too large", added("# Other (i32): A=0x80000000"), "table.tsv:18: Other.A = 0x80000000 does not fit i32"),
    ("enumeration twice", added("# Mode (i32): Closed=0"), "table.tsv:18: enumeration Mode is listed already (line 14)"),
    ("other identifier not a GUID", replaced(16, "# IAgileObject = 94ea2b94-e9cc-49e0-c0ff"),
     "table.tsv:16: IID '94ea2b94-e9cc-49e0-c0ff' of IAgileObject is not a GUID"),
    ("instance identifier not a GUID", replaced(17, "# TypedEventHandler<Foo,IInspectable> = none"),
     "table.tsv:17: IID 'none' of TypedEventHandler<Foo,IInspectable> is not a GUID"),
]


def run(rows):
    with tempfile.TemporaryDirectory() as d:
        table = os.path.join(d, "table.tsv")
        with open(table, "w", encoding="utf-8", newline="") as f:
            f.write("\n".join(rows) + "\n")
        out = os.path.join(d, "out")
        p = subprocess.run([sys.executable, GENERATOR, table, out], capture_output=True, text=True)
        written = {}
        for name in ("slots.h", "iids.h", "abi_table.h"):
            path = os.path.join(out, "winrt", name)
            if os.path.exists(path):
                with open(path, encoding="utf-8") as f:
                    written[name] = f.read()
        return p.returncode, p.stderr.replace(table, "table.tsv"), written


class Refusals(unittest.TestCase):
    def test_each_fault_is_refused_naming_its_row(self):
        for name, rows, message in CASES:
            with self.subTest(name):
                code, err, written = run(rows)
                self.assertEqual(code, 1, err)
                self.assertIn(message, err)
                self.assertEqual(written, {})


class Output(unittest.TestCase):
    def test_valid_table(self):
        code, err, w = run(VALID)
        self.assertEqual(code, 0, err)
        slots, iids, table = w["slots.h"], w["iids.h"], w["abi_table.h"]
        # Slots carry the signature the params column gives.
        self.assertIn("slotOf<itf::IFoo, HRESULT(void*, uint16_t*)> get_Size{6};", slots)
        self.assertIn("slotOf<itf::IFoo, HRESULT(void*, abi::boolean)> put_Flag{7};", slots)
        self.assertIn("slotOf<itf::IFoo, HRESULT(void*, guid, int32_t, void**)> OpenAsync{8};", slots)
        self.assertIn("slotOf<itf::IBar, HRESULT(void*, uint8_t**)> Buffer{3};", slots)
        self.assertIn("slotOf<itf::FooHandler, HRESULT(void*, void*, abi::anyValue)> Invoke{3};", slots)
        self.assertIn("slotOf<itf::IUnknown, HRESULT(void*, const guid*, void**)> QueryInterface{0};", slots)
        self.assertIn("slotOf<itf::IUnknown, uint32_t(void*)> AddRef{1};", slots)
        # Interface shapes: where own methods start and how long the table is.
        self.assertIn("struct IFoo {  // IInspectable-derived\n  static constexpr const char* name = \"IFoo\";\n"
                      "  static constexpr int first = 6;\n  static constexpr int size = 9;\n"
                      "  static constexpr bool inspectable = true;", slots)
        self.assertIn("struct IBar {  // IUnknown-only\n  static constexpr const char* name = \"IBar\";\n"
                      "  static constexpr int first = 3;\n  static constexpr int size = 4;\n"
                      "  static constexpr bool inspectable = false;", slots)
        self.assertIn("static constexpr const char* name = \"FooHandler`1\";", slots)
        self.assertIn("inline constexpr int32_t Open = 1;", slots)
        self.assertIn("inline constexpr uint32_t Pin = 0x4;", slots)
        self.assertIn(f"inline constexpr guid IFoo = G(\"{IFOO}\");", iids)
        self.assertIn(f"inline constexpr guid FooHandler = G(\"{HANDLER}\");", iids)
        self.assertIn("inline constexpr guid IAgileObject = G(\"94ea2b94-e9cc-49e0-c0ff-ee64ca8f5b90\");", iids)
        self.assertIn("{\"IFoo\", \"OpenAsync\", slot::IFoo::OpenAsync, itf::IFoo::first, itf::IFoo::size, iid::IFoo},",
                      table)
        self.assertIn("{\"TypedEventHandler<Foo,IInspectable>\", G(\"0a0b0c0d-0000-5000-8000-000000000001\")},", table)

    def test_crlf_table(self):
        with tempfile.TemporaryDirectory() as d:
            table = os.path.join(d, "table.tsv")
            with open(table, "w", encoding="utf-8", newline="") as f:
                f.write("\r\n".join(VALID) + "\r\n")
            p = subprocess.run([sys.executable, GENERATOR, table, os.path.join(d, "out")], capture_output=True, text=True)
            self.assertEqual(p.returncode, 0, p.stderr)

    def test_project_table(self):
        if not PROJECT_TABLE:
            self.skipTest("no project table given")
        with open(PROJECT_TABLE, encoding="utf-8", newline="") as f:
            rows = f.read().split("\n")
        code, err, w = run(rows)
        self.assertEqual(code, 0, err)
        self.assertIn("slotOf<itf::IGattSession, HRESULT(void*, uint16_t*)> get_MaxPduSize{10};", w["slots.h"])


if __name__ == "__main__":
    GENERATOR = sys.argv[1]
    PROJECT_TABLE = sys.argv[2] if len(sys.argv) > 2 else None
    unittest.main(argv=sys.argv[:1], verbosity=2)
