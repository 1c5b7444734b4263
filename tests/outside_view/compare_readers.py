#!/usr/bin/env python3
"""Our format readers against outside tools, on a bounded sample of this machine's own files.

  compare_readers.py READER_DUMP MORVALE_PROBE

ELF files (/usr/bin, /usr/lib, object files, other architectures' libraries where installed):
sections (index, type, offset, size, name), segments (type, offset, virtual address, file size,
R/W/X flags) and DT_NEEDED against GNU readelf; the libraries of morvale-probe's record against
DT_NEEDED. Static archives and Debian packages: members (header offset, size, name) against
GNU ar. ZIP-based packages (.whl, .jar, .zip): entries (local-header offset, method, name)
against Python's zipfile. Our side is reader_dump's view of the reader, before the analysis
normalises regions (at most 56 of them), which no outside tool could be compared with.

The sample is fixed by sorted paths (an even spread, a bounded count per kind, files up to
SIZE_LIMIT bytes). A kind whose tool or files are missing is skipped and said so; status 77
when nothing at all could be compared, 1 on any disagreement.
"""

import json
import os
import re
import shutil
import subprocess
import sys
import zipfile

SIZE_LIMIT = 16 << 20
# The probe analyses the whole file (hashes, windows, strings): a few smaller files only.
PROBE_SIZE_LIMIT = 2 << 20
PROBE_COUNT = 12
SKIP = 77

# readelf's section and segment type names, with the values of the ELF gABI and of the GNU,
# x86-64, ARM and AArch64 extensions.
SECTION_TYPES = {
    "NULL": 0, "PROGBITS": 1, "SYMTAB": 2, "STRTAB": 3, "RELA": 4, "HASH": 5, "DYNAMIC": 6,
    "NOTE": 7, "NOBITS": 8, "REL": 9, "SHLIB": 10, "DYNSYM": 11, "INIT_ARRAY": 14,
    "FINI_ARRAY": 15, "PREINIT_ARRAY": 16, "GROUP": 17, "SYMTAB SECTION INDICES": 18, "RELR": 19,
    "GNU_ATTRIBUTES": 0x6FFFFFF5, "GNU_HASH": 0x6FFFFFF6, "GNU_LIBLIST": 0x6FFFFFF7,
    "VERDEF": 0x6FFFFFFD, "VERNEED": 0x6FFFFFFE, "VERSYM": 0x6FFFFFFF,
    "LLVM_ADDRSIG": 0x6FFF4C03,
}
SECTION_TYPES_BY_MACHINE = {
    "X86_64_UNWIND": 0x70000001, "AARCH64_ATTRIBUTES": 0x70000003, "ARM_EXIDX": 0x70000001,
    "ARM_ATTRIBUTES": 0x70000003,
}
LONG_SECTION_TYPE = "SYMTAB SECTION INDICES"  # the one name with spaces
SEGMENT_TYPES = {
    "NULL": 0, "LOAD": 1, "DYNAMIC": 2, "INTERP": 3, "NOTE": 4, "SHLIB": 5, "PHDR": 6, "TLS": 7,
    "GNU_EH_FRAME": 0x6474E550, "GNU_STACK": 0x6474E551, "GNU_RELRO": 0x6474E552,
    "GNU_PROPERTY": 0x6474E553, "GNU_SFRAME": 0x6474E554,
}


def type_value(text, names):
    """The number behind readelf's type text, or None for a name we do not know."""
    text = text.strip()
    if text in names:
        return names[text]
    for base_name, base in (("LOOS", 0x60000000), ("LOPROC", 0x70000000), ("LOUSER", 0x80000000)):
        m = re.fullmatch(base_name + r"\+0x([0-9a-f]+)", text)
        if m:
            return base + int(m.group(1), 16)
    m = re.fullmatch(r"<unknown>: ([0-9a-f]+)", text)
    return int(m.group(1), 16) if m else None


def printable(name):
    return all(0x20 < ord(c) < 0x7F for c in name)


def unescape(text):
    return re.sub(r"\\x([0-9a-f]{2})", lambda m: chr(int(m.group(1), 16)), text)


class Report:
    def __init__(self):
        self.failures = []
        self.compared = {}
        self.unknown_types = set()

    def fail(self, path, what):
        self.failures.append(f"{path}: {what}")

    def count(self, kind):
        self.compared[kind] = self.compared.get(kind, 0) + 1


def run(args):
    return subprocess.run(args, capture_output=True, text=True, errors="replace", check=False)


def our_view(dump, kind, path):
    result = run([dump, kind, path])
    if result.returncode == 2:
        return None
    if result.returncode != 0:
        raise RuntimeError(f"reader_dump {kind} {path}: {result.stderr.strip()}")
    return [line.split("\t") for line in result.stdout.splitlines()]


# --- ELF --------------------------------------------------------------------------------------

SECTION_ROW = re.compile(
    r"^\s*\[\s*(\d+)\] (.*) ([0-9a-f]+) ([0-9a-f]+) ([0-9a-f]+) ([0-9a-f]+) +([A-Za-z]*) +"
    r"(\d+) +(\d+) +(\d+)$")
SEGMENT_ROW = re.compile(
    r"^  (\S.*?) +0x([0-9a-f]+) 0x([0-9a-f]+) 0x([0-9a-f]+) 0x([0-9a-f]+) 0x([0-9a-f]+) "
    r"([R ][W ][E ]) 0x([0-9a-f]+)$")
NEEDED_ROW = re.compile(r"^ 0x[0-9a-f]+ \(NEEDED\) +Shared library: \[(.*)\]$")


def readelf_view(path):
    """Sections, segments and needed names as readelf -W prints them, or None when it warns."""
    result = run(["readelf", "-W", "-S", "-l", "-d", path])
    if result.returncode != 0 or result.stderr.strip():
        return None
    sections, segments, needed = [], [], []
    for line in result.stdout.splitlines():
        if m := SECTION_ROW.match(line):
            # "NAME TYPE", each padded: the type is the last word but for one of three.
            head = m.group(2).rstrip()
            name, _, stype = head.rpartition(" ")
            if head.endswith(LONG_SECTION_TYPE):
                name, stype = head[:-len(LONG_SECTION_TYPE)], LONG_SECTION_TYPE
            sections.append({
                "index": int(m.group(1)), "name": name.strip(), "type": stype,
                "offset": int(m.group(4), 16), "size": int(m.group(5), 16)})
        elif m := SEGMENT_ROW.match(line):
            flags = m.group(7)
            segments.append({
                "type": m.group(1).strip(), "offset": int(m.group(2), 16),
                "vaddr": int(m.group(3), 16), "filesz": int(m.group(5), 16),
                "flags": (4 if flags[0] == "R" else 0) | (2 if flags[1] == "W" else 0) |
                         (1 if flags[2] == "E" else 0)})
        elif m := NEEDED_ROW.match(line):
            needed.append(m.group(1))
    return sections, segments, needed


def compare_elf(dump, probe, path, report):
    theirs = readelf_view(path)
    if theirs is None:
        return
    ours = our_view(dump, "elf", path)
    if ours is None:
        report.fail(path, "readelf reads it without a warning, our ELF reader refuses it")
        return
    sections, segments, needed = theirs
    our_sections = [r for r in ours if r[0] == "section"]
    our_segments = [r for r in ours if r[0] == "segment"]
    our_needed = [unescape(r[1]) for r in ours if r[0] == "needed"]
    report.count("ELF files")
    if len(our_sections) != len(sections):
        report.fail(path, f"{len(our_sections)} sections, readelf {len(sections)}")
    for s, o in zip(sections, our_sections):
        _, index, stype, offset, size, name = o
        name = unescape(name)
        want_type = type_value(s["type"], {**SECTION_TYPES, **SECTION_TYPES_BY_MACHINE})
        if want_type is None:
            report.unknown_types.add(s["type"])
        elif want_type != int(stype):
            report.fail(path, f"section {index}: type {stype}, readelf {s['type']}")
        if (int(index), int(offset), int(size)) != (s["index"], s["offset"], s["size"]):
            report.fail(path, f"section {index} {name!r}: at {offset} size {size}, readelf at "
                              f"{s['offset']} size {s['size']}")
        if printable(s["name"]) and name != s["name"]:
            report.fail(path, f"section {index}: name {name!r}, readelf {s['name']!r}")
    if len(our_segments) != len(segments):
        report.fail(path, f"{len(our_segments)} segments, readelf {len(segments)}")
    for i, (s, o) in enumerate(zip(segments, our_segments)):
        _, stype, offset, vaddr, filesz, flags = o
        want_type = type_value(s["type"], SEGMENT_TYPES)
        if want_type is None:
            report.unknown_types.add(s["type"])
        elif want_type != int(stype):
            report.fail(path, f"segment {i}: type {stype}, readelf {s['type']}")
        ours_fields = (int(offset), int(vaddr), int(filesz), int(flags) & 7)
        theirs_fields = (s["offset"], s["vaddr"], s["filesz"], s["flags"])
        if ours_fields != theirs_fields:
            report.fail(path, f"segment {i}: offset, vaddr, filesz, flags {ours_fields}, readelf "
                              f"{theirs_fields}")
    if our_needed != needed:
        report.fail(path, f"DT_NEEDED {our_needed}, readelf {needed}")
    probe_wanted = report.compared.get("probe records", 0) < PROBE_COUNT
    if needed and probe_wanted and os.path.getsize(path) <= PROBE_SIZE_LIMIT:
        result = run([probe, path])
        if result.returncode != 0:
            report.fail(path, f"morvale-probe failed: {result.stdout.strip()}")
            return
        libraries = [lib["name"] for lib in json.loads(result.stdout)["libraries"]]
        report.count("probe records")
        if libraries != needed:
            report.fail(path, f"the record's libraries {libraries}, readelf's DT_NEEDED {needed}")


# --- static archives and Debian packages --------------------------------------------------------

AR_ROW = re.compile(r"^\S+ \S+ +(\d+) .{17} (.*) 0x([0-9a-f]+)$")
AR_HEADER_SIZE = 60
AR_SHORT_NAME = 15  # longer GNU names live in the "//" table: our reader calls those "member"


def compare_archive(dump, path, report):
    result = run(["ar", "tvO", path])
    if result.returncode != 0:
        return
    theirs = []
    for line in result.stdout.splitlines():
        m = AR_ROW.match(line)
        if not m:
            report.fail(path, f"unexpected ar line {line!r}")
            return
        theirs.append((int(m.group(3), 16) - AR_HEADER_SIZE, AR_HEADER_SIZE + int(m.group(1)),
                       m.group(2)))
    ours = our_view(dump, "ar", path)
    if ours is None:
        report.fail(path, "ar lists it, our archive reader refuses it")
        return
    report.count("archives")
    members = [(int(o[1]), int(o[2]), unescape(o[3])) for o in ours if o[3] != "symbol table"]
    if len(members) != len(theirs):
        report.fail(path, f"{len(members)} members, ar {len(theirs)}")
    for (offset, size, name), (t_offset, t_size, t_name) in zip(members, theirs):
        expected_name = t_name if len(t_name) <= AR_SHORT_NAME else "member"
        if (offset, size, name) != (t_offset, t_size, expected_name):
            report.fail(path, f"member {(offset, size, name)}, ar {(t_offset, t_size, t_name)}")


# --- ZIP ----------------------------------------------------------------------------------------

def raw_name(info):
    return info.orig_filename.encode("utf-8" if info.flag_bits & 0x800 else "cp437")


def compare_zip(dump, path, report):
    try:
        with zipfile.ZipFile(path) as archive:
            infos = archive.infolist()
    except (zipfile.BadZipFile, OSError, ValueError):
        return
    if not infos:
        return
    ours = our_view(dump, "zip", path)
    if ours is None:
        report.fail(path, "zipfile reads it, our ZIP reader refuses it")
        return
    report.count("ZIP files")
    theirs = sorted((i.header_offset, i.compress_type, raw_name(i)) for i in infos)
    entries = sorted((int(o[1]), int(o[2]), unescape(o[3]).encode("latin-1")) for o in ours)
    if len(entries) != len(theirs):
        report.fail(path, f"{len(entries)} entries, zipfile {len(theirs)}")
        return
    for ours_entry, theirs_entry in zip(entries, theirs):
        name = theirs_entry[2]
        try:
            name.decode("utf-8")
        except UnicodeDecodeError:  # ours is then the lossy reading: offsets and methods only
            ours_entry, theirs_entry = ours_entry[:2], theirs_entry[:2]
        if ours_entry != theirs_entry:
            report.fail(path, f"entry {ours_entry}, zipfile {theirs_entry}")


# --- the sample -------------------------------------------------------------------------------

def files_under(root, accept, depth=4):
    found = []
    if not os.path.isdir(root):
        return found
    base = root.rstrip("/").count("/")
    for folder, subfolders, names in os.walk(root):
        subfolders.sort()
        if folder.count("/") - base >= depth:
            subfolders.clear()
        for name in sorted(names):
            path = os.path.join(folder, name)
            if os.path.islink(path) or not os.path.isfile(path):
                continue
            try:
                if os.path.getsize(path) > SIZE_LIMIT or not accept(path):
                    continue
            except OSError:
                continue
            found.append(path)
    return found


def spread(paths, count):
    """count paths evenly spread over the sorted list (all of them when there are fewer)."""
    paths = sorted(set(paths))
    if len(paths) <= count:
        return paths
    return [paths[i * len(paths) // count] for i in range(count)]


def starts_with(magic):
    def accept(path):
        try:
            with open(path, "rb") as f:
                return f.read(len(magic)) == magic
        except OSError:
            return False
    return accept


def sample():
    elf = starts_with(b"\x7fELF")
    archive = starts_with(b"!<arch>\n")
    zip_like = lambda p: p.endswith((".whl", ".jar", ".zip", ".egg")) and starts_with(b"PK")(p)
    elf_files = (spread(files_under("/usr/bin", elf, 1), 30) +
                 spread(files_under("/usr/lib/x86_64-linux-gnu", elf, 1), 30) +
                 spread(files_under("/usr/lib/gcc", elf), 8) +
                 spread(files_under("/usr/lib/aarch64-linux-gnu", elf, 1), 8) +
                 spread(files_under("/usr/aarch64-linux-gnu/lib", elf, 1), 5) +
                 spread(files_under("/usr/lib/go-1.19/src/debug/elf/testdata", elf, 1), 10))
    archives = (spread(files_under("/usr/lib/x86_64-linux-gnu", archive, 1), 12) +
                spread(files_under("/var/cache/apt/archives", archive, 1), 6))
    zips = (spread(files_under("/usr/share/java", zip_like, 2), 8) +
            spread(files_under("/usr/share/python-wheels", zip_like, 1), 6) +
            spread(files_under("/usr/lib/python3/dist-packages", zip_like, 3), 4) +
            spread(files_under("/usr/share/doc", zip_like), 4))
    return elf_files, archives, zips


def main():
    if len(sys.argv) != 3:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 1
    dump, probe = sys.argv[1], sys.argv[2]
    elf_files, archives, zips = sample()
    report = Report()
    tools = {"readelf": elf_files, "ar": archives}
    for tool, paths in tools.items():
        if not shutil.which(tool):
            print(f"skipped: no {tool} on this machine ({len(paths)} files not compared)")
            tools[tool] = []
    for path in tools["readelf"]:
        compare_elf(dump, probe, path, report)
    for path in tools["ar"]:
        compare_archive(dump, path, report)
    for path in zips:
        compare_zip(dump, path, report)
    for kind in ("ELF files", "probe records", "archives", "ZIP files"):
        print(f"{kind}: {report.compared.get(kind, 0)} compared")
    if report.unknown_types:
        print("types readelf names in a way not known here (not compared): " +
              ", ".join(sorted(report.unknown_types)))
    for failure in report.failures:
        print("FAIL " + failure)
    if report.failures:
        return 1
    if not report.compared:
        print("skipped: no file of this machine could be compared")
        return SKIP
    return 0


if __name__ == "__main__":
    sys.exit(main())
