#!/usr/bin/env python3
"""Writes the assembly of functions bound on first use (mc_lazy_bind).

For every function of the given libraries that the given static archives
call, it defines a function of the same name that jumps through a slot. The
slot first points at a resolver that loads the function's library
(dlopen), fills every slot of that library (dlsym) and goes on into the real
function with the caller's arguments untouched. The executable then names
none of these libraries at exec (linked with --as-needed), and a library
costs nothing until it is first used.

    lazystubs.py OUTPUT.S --group SONAME:PACKAGE=PREFIX[,PREFIX...] ...
                 [--libdir DIR]... [--unchecked SONAME]... ARCHIVE...

Every name is looked up at build time in the library (or the libraries it
needs, as dlsym searches them): it must be a function there, and the symbol
version the build saw is the one bound at run time. PACKAGE names the Debian
package that ships the library, for the message when it is missing.

x86-64 System V only.
"""
import argparse
import collections
import os
import subprocess
import sys


def undefined_symbols(archives):
    names = set()
    for archive in archives:
        out = subprocess.run(["nm", "-u", "--format=posix", archive], check=True, capture_output=True,
                             text=True).stdout
        for line in out.splitlines():
            fields = line.split()
            if len(fields) >= 2 and fields[1] == "U":
                names.add(fields[0])
    return names


def system_libraries():
    """soname -> path, from the dynamic loader's cache (x86-64 entries)."""
    paths = {}
    out = subprocess.run(["ldconfig", "-p"], check=True, capture_output=True, text=True).stdout
    for line in out.splitlines():
        name, arrow, path = line.strip().partition(" => ")
        if arrow and "x86-64" in name:
            paths.setdefault(name.split(" ", 1)[0], path)
    return paths


def needed(path):
    out = subprocess.run(["readelf", "-d", "-W", path], check=True, capture_output=True, text=True).stdout
    return [line.split("[", 1)[1].rstrip("]") for line in out.splitlines() if "(NEEDED)" in line]


def exported(path):
    """name -> (type, version) of the symbols a library defines."""
    symbols = {}
    out = subprocess.run(["readelf", "--dyn-syms", "-W", path], check=True, capture_output=True, text=True).stdout
    for line in out.splitlines():
        fields = line.split()
        if len(fields) < 8 or not fields[0].endswith(":") or fields[6] == "UND":
            continue
        name, _, version = fields[7].partition("@")
        default = version.startswith("@")
        version = version.lstrip("@")
        if name not in symbols or default:
            symbols[name] = (fields[3], version)
    return symbols


def check_names(soname, names, libdirs):
    """name -> symbol version, searching the library and what it needs in
    dlsym's breadth-first order; stops the build on any name that is not a
    function there."""
    known = system_libraries()
    for libdir in libdirs:
        if os.path.isdir(libdir):
            for entry in os.listdir(libdir):
                known[entry] = os.path.join(libdir, entry)
    if soname not in known:
        sys.exit(f"lazystubs: {soname} is not installed (not in the loader cache or {libdirs})")
    versions = {}
    left = set(names)
    queue = collections.deque([soname])
    seen = {soname}
    while queue and left:
        library = queue.popleft()
        path = known.get(library)
        if not path:
            continue
        symbols = exported(path)
        for name in sorted(left):
            if name in symbols:
                kind, version = symbols[name]
                if kind not in ("FUNC", "IFUNC"):
                    sys.exit(f"lazystubs: {name} in {library} is {kind}, not a function")
                versions[name] = version
                left.discard(name)
        for dependency in needed(path):
            if dependency not in seen:
                seen.add(dependency)
                queue.append(dependency)
    if left:
        sys.exit(f"lazystubs: {soname} and the libraries it needs define no {', '.join(sorted(left))}")
    return versions


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("output")
    parser.add_argument("--group", action="append", required=True, help="SONAME:PACKAGE=PREFIX[,PREFIX...]")
    parser.add_argument("--libdir", action="append", default=[], help="a folder of libraries the build makes")
    parser.add_argument("--unchecked", action="append", default=[], help="a SONAME not looked up at build time")
    parser.add_argument("archives", nargs="+")
    args = parser.parse_args()

    groups = []  # (soname, package, prefixes)
    for spec in args.group:
        library, _, prefixes = spec.partition("=")
        soname, _, package = library.partition(":")
        if not soname or not package or not prefixes:
            sys.exit(f"lazystubs: bad --group {spec!r}, expected SONAME:PACKAGE=PREFIX[,PREFIX...]")
        groups.append((soname, package, tuple(prefixes.split(","))))

    used = undefined_symbols(args.archives)
    symbols = []  # (name, group index)
    for name in sorted(used):
        for index, (_, _, prefixes) in enumerate(groups):
            if name.startswith(prefixes):
                symbols.append((name, index))
                break
    if not symbols:
        sys.exit("lazystubs: the archives call no function of the given libraries")
    versions = {}
    for index, (soname, _, _) in enumerate(groups):
        if soname not in args.unchecked:
            versions.update(check_names(soname, [n for n, g in symbols if g == index], args.libdir))

    out = ["/* Generated by cmake/lazystubs.py; do not edit. */",
           '\t.section .note.GNU-stack,"",@progbits', ""]
    # Slots: each starts at its symbol's first-call entry.
    out += ["\t.data", "\t.balign 8", "\t.globl mc_lazy_slots", "\t.hidden mc_lazy_slots", "mc_lazy_slots:"]
    out += [f"\t.quad .Lfirst_{i}" for i in range(len(symbols))]
    # Names, groups and library names for the resolver.
    out += ["", '\t.section .data.rel.ro,"aw"', "\t.balign 8",
            "\t.globl mc_lazy_names", "\t.hidden mc_lazy_names", "mc_lazy_names:"]
    out += [f"\t.quad .Lname_{i}" for i in range(len(symbols))]
    out += ["\t.globl mc_lazy_sonames", "\t.hidden mc_lazy_sonames", "mc_lazy_sonames:"]
    out += [f"\t.quad .Lsoname_{g}" for g in range(len(groups))]
    # The symbol version the build saw; an empty one binds the default.
    out += ["\t.globl mc_lazy_versions", "\t.hidden mc_lazy_versions", "mc_lazy_versions:"]
    out += [f"\t.quad .Lversion_{i}" for i in range(len(symbols))]
    out += ["\t.globl mc_lazy_packages", "\t.hidden mc_lazy_packages", "mc_lazy_packages:"]
    out += [f"\t.quad .Lpackage_{g}" for g in range(len(groups))]
    out += ["", "\t.section .rodata", "\t.globl mc_lazy_groups", "\t.hidden mc_lazy_groups", "mc_lazy_groups:"]
    out += [f"\t.byte {g}" for _, g in symbols]
    out += ["\t.balign 4", "\t.globl mc_lazy_count", "\t.hidden mc_lazy_count", "mc_lazy_count:",
            f"\t.long {len(symbols)}"]
    out += [f'.Lname_{i}:\t.asciz "{name}"' for i, (name, _) in enumerate(symbols)]
    out += [f'.Lversion_{i}:\t.asciz "{versions.get(name, "")}"' for i, (name, _) in enumerate(symbols)]
    out += [f'.Lsoname_{g}:\t.asciz "{soname}"' for g, (soname, _, _) in enumerate(groups)]
    out += [f'.Lpackage_{g}:\t.asciz "{package}"' for g, (_, package, _) in enumerate(groups)]

    out += ["", "\t.text"]
    for i, (name, _) in enumerate(symbols):
        out += [f"\t.globl {name}", f"\t.hidden {name}", f"\t.type {name},@function", f"{name}:",
                "\t.cfi_startproc",
                f"\tjmp *mc_lazy_slots+{8 * i}(%rip)",
                f".Lfirst_{i}:", f"\tpushq ${i}", "\t.cfi_adjust_cfa_offset 8", "\tjmp .Lenter",
                "\t.cfi_endproc", f"\t.size {name},.-{name}"]
    # The first call of any slot: keep every argument register, ask the
    # resolver for the function, put the registers back and jump to it as
    # if called directly. On entry the stack holds the slot's index above
    # the caller's return address.
    # Unwind information describes every step, so that a backtrace taken in
    # the resolver (or in a library constructor that dlopen runs) goes on
    # through the stub into its caller.
    pushes = ["%rdi", "%rsi", "%rdx", "%rcx", "%r8", "%r9", "%rax"]
    out += ["",
            "\t.type mc_lazy_enter,@function",
            "mc_lazy_enter:",
            ".Lenter:",
            "\t.cfi_startproc",
            "\t.cfi_adjust_cfa_offset 8",  # the index the stub pushed
            *[line for reg in pushes for line in (f"\tpushq {reg}", "\t.cfi_adjust_cfa_offset 8")],
            "\tsubq $136, %rsp",  # eight vector registers, and 16-byte alignment for the call
            "\t.cfi_adjust_cfa_offset 136",
            *[f"\tmovdqu %xmm{r}, {16 * r}(%rsp)" for r in range(8)],
            "\tmovq 192(%rsp), %rdi",  # the index: above the vector area and the seven registers
            "\tcall mc_lazy_resolve",
            "\tmovq %rax, %r11",
            *[f"\tmovdqu {16 * r}(%rsp), %xmm{r}" for r in range(8)],
            "\taddq $136, %rsp",
            "\t.cfi_adjust_cfa_offset -136",
            *[line for reg in reversed(pushes) for line in (f"\tpopq {reg}", "\t.cfi_adjust_cfa_offset -8")],
            "\taddq $8, %rsp",  # the index
            "\t.cfi_adjust_cfa_offset -8",
            "\tjmp *%r11",
            "\t.cfi_endproc",
            "\t.size mc_lazy_enter,.-mc_lazy_enter", ""]
    with open(args.output, "w") as f:
        f.write("\n".join(out))


if __name__ == "__main__":
    main()
