#!/usr/bin/env python3
"""Reads a Windows program's resources back with icoutils' wrestool, as a
tool of others sees them: an icon group equal to the build's icon file, the
manifest equal to its source and saying what Windows should be told, and a
version resource naming the program, its description and version.

  windows-resources-check.py [--optional] EXE NAME DESCRIPTION VERSION ICO MANIFEST

--optional: a program that is not built is skipped (status 77), not failed.
"""
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree
from pathlib import Path

failures = []


def check(ok, what):
    print(("ok      " if ok else "FAILED  ") + what)
    if not ok:
        failures.append(what)


def resource(exe, kind):
    """The bytes of the resource of type `kind` as stored, or for an icon
    group (type 14) the .ico file wrestool rebuilds from it and its icons."""
    raw = [] if kind == 14 else ["--raw"]
    run = subprocess.run(["wrestool", "-x", *raw, f"--type={kind}", exe], capture_output=True, check=True)
    return run.stdout


def version_strings(data):
    """The fixed file version and the string table of a version resource.
    Each block: length, value length, type, a UTF-16 key ending in a zero,
    padding to four bytes, its value, padding, then its child blocks."""

    def block(at):
        length, value_length, kind = struct.unpack_from("<HHH", data, at)
        end = at + length
        key_end = at + 6
        while data[key_end:key_end + 2] != b"\0\0":
            key_end += 2
        key = data[at + 6:key_end].decode("utf-16-le")
        value_at = (key_end + 2 + 3) & ~3
        value_size = value_length * 2 if kind == 1 else value_length
        value = data[value_at:value_at + value_size]
        children = []
        child = (value_at + value_size + 3) & ~3
        while child < end:
            children.append(block(child))
            child = (child + struct.unpack_from("<H", data, child)[0] + 3) & ~3
        return key, value, children

    key, fixed, children = block(0)
    if key != "VS_VERSION_INFO" or struct.unpack_from("<I", fixed)[0] != 0xFEEF04BD:
        return None, {}
    ms, ls = struct.unpack_from("<II", fixed, 8)
    numbers = (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)
    strings = {}
    for name, _, tables in children:
        if name == "StringFileInfo":
            for _, _, entries in tables:
                for entry_key, value, _ in entries:
                    strings[entry_key] = value.decode("utf-16-le").rstrip("\0")
    return numbers, strings


def main():
    args = sys.argv[1:]
    optional = args[:1] == ["--optional"]
    if optional:
        args = args[1:]
    exe, name, description, version, ico, manifest = args
    if optional and not Path(exe).exists():
        print(f"skipped: {exe} is not built (make windows builds it)")
        return 77

    listing = subprocess.run(["wrestool", "-l", exe], capture_output=True, text=True, check=True).stdout
    print(listing, end="")
    for kind in ("group_icon", "version", "24"):
        check(f"type={kind}" in listing or f"--type={kind} " in listing, f"wrestool lists a resource of type {kind}")

    icon = resource(exe, 14)
    # wrestool pads its rebuilt file with zeros, as long as the group's directory.
    built = Path(ico).read_bytes()
    check(icon.startswith(built) and not icon[len(built):].strip(b"\0"), f"the icon group is {ico}")
    with tempfile.NamedTemporaryFile(suffix=".ico") as file:
        file.write(icon)
        file.flush()
        sizes = subprocess.run(["icotool", "-l", file.name], capture_output=True, text=True, check=True).stdout
    for side in (16, 24, 32, 48, 64, 128, 256):
        check(f"--width={side} --height={side} --bit-depth=32" in sizes, f"the icon has a 32-bit {side} × {side} entry")

    written = resource(exe, 24)
    check(written == Path(manifest).read_bytes(), f"the manifest is {manifest}")
    # The source itself when the program has none, so its contents are still checked.
    root = ElementTree.fromstring(written or Path(manifest).read_bytes())
    settings = {element.tag.split("}")[1]: (element.text or "").strip() for element in root.iter()
                if element.tag.endswith(("dpiAwareness", "activeCodePage", "longPathAware"))}
    check(settings.get("dpiAwareness", "").split(",")[0] == "PerMonitorV2", "per-monitor (v2) DPI awareness")
    check(settings.get("activeCodePage") == "UTF-8", "UTF-8 as the active code page")
    check(settings.get("longPathAware") == "true", "long paths")
    windows10 = "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"
    check(any(e.get("Id") == windows10 for e in root.iter() if e.tag.endswith("supportedOS")), "supports Windows 10")

    version_resource = resource(exe, 16)
    numbers, strings = version_strings(version_resource) if version_resource else (None, {})
    expected = tuple(int(part) for part in version.split(".")) + (0,)
    check(numbers == expected, f"fixed file version {numbers} is {expected}")
    for key, value in (("ProductName", "qarto"), ("FileDescription", description), ("FileVersion", version),
                       ("ProductVersion", version), ("InternalName", name), ("OriginalFilename", name + ".exe")):
        check(strings.get(key) == value, f"{key} is \"{value}\" (read \"{strings.get(key)}\")")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
