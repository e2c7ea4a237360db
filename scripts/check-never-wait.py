#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Checks the browser build's list of functions that never reach a wait (src/hosts/web/never_wait.txt).

The web module is spared Asyncify's bookkeeping in those functions, so one of them that came to reach a wait
after all would break the page's sleeps. Given the module linked without Asyncify and with its function names
(the vorlane_web_calls target), this finds every function from which a wait can be reached, following direct
calls, calls made through the exception trampolines (invoke_*, with the function's table slot as argument)
and calls of a host's wait, and fails naming any of them that the list matches.

A host's wait is reached by name: Host::waited is protected, and the one function that calls it is
vorlane::hostWaited (interface/host.cpp, kept out of line), so every call of hostWaited is a call that may
sleep, and so is every call of the page's own sleeping imports.

  check-never-wait.py MODULE.wat never_wait.txt
"""
import fnmatch
import re
import sys


def unescape(name):
    return re.sub(r"\\([0-9a-f]{2})", lambda m: chr(int(m.group(1), 16)), name)


def closing(text, start):
    """The index just past the s-expression that opens at text[start]."""
    depth = 0
    i = start
    while i < len(text):
        c = text[i]
        if c == "(":
            depth += 1
        elif c == ")":
            depth -= 1
            if depth == 0:
                return i + 1
        elif c == '"':
            i = text.index('"', i + 1)
        i += 1
    raise ValueError("unbalanced module text")


def children(expr):
    """The s-expressions directly inside `expr`."""
    out = []
    i = 1
    while i < len(expr) - 1:
        if expr[i] == "(":
            end = closing(expr, i)
            out.append(expr[i:end])
            i = end
        else:
            i += 1
    return out


def is_host_wait(name):
    return unescape(name).startswith("vorlane::hostWaited(")


def main():
    wat_path, list_path = sys.argv[1], sys.argv[2]
    text = open(wat_path).read()
    patterns = [line.strip() for line in open(list_path) if line.strip()]

    bodies = {}
    for m in re.finditer(r"^ \(func \$(\S+)", text, re.M):
        bodies[m.group(1)] = text[m.start() + 1:closing(text, m.start() + 1)]
    elem = re.search(r"^ \(elem \(i32\.const (\d+)\)((?: \$\S+)*)\)", text, re.M)
    base = int(elem.group(1))
    table = [n[1:] for n in elem.group(2).split()]

    callers = {}
    roots = set()
    host_waits = 0  # the calls of hostWaited found, which the game's every wait goes through
    for name, body in bodies.items():
        called = set(re.findall(r"\(call \$(\S+)", body))
        for m in re.finditer(r"\(call \$invoke_\w+\s+\(i32\.const (\d+)\)", body):
            slot = int(m.group(1)) - base
            if 0 <= slot < len(table):
                called.add(table[slot])
        for callee in called:
            callers.setdefault(callee, set()).add(name)
        if "js_yield" in called or "emscripten_sleep" in called:
            roots.add(name)
        if any(is_host_wait(c) for c in called):
            roots.add(name)
            host_waits += 1

    if not host_waits:
        sys.exit("check-never-wait: no call of vorlane::hostWaited found; the module is not what this check reads")
    reach = set(roots)
    todo = list(roots)
    while todo:
        for caller in callers.get(todo.pop(), ()):
            if caller not in reach:
                reach.add(caller)
                todo.append(caller)

    bad = sorted(unescape(f) for f in reach if any(fnmatch.fnmatchcase(unescape(f), p) for p in patterns))
    if bad:
        print("check-never-wait: these functions can reach a wait but never_wait.txt spares them Asyncify:")
        for f in bad:
            print("  " + f)
        sys.exit(1)
    print(f"check-never-wait: {len(reach)} functions can reach a wait; none of them is on the list")


if __name__ == "__main__":
    main()
