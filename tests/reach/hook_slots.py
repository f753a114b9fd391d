#!/usr/bin/env python3
"""Lists every static std::function slot that a game header declares (src/, the engine and the
platform stand-ins left out, gallery headers too) and writes a C++ file that names each slot with
a probe answering whether it is filled: the reach check reads them after the real start-up.

    hook_slots.py SOURCE_DIR OUTPUT.cpp
"""
import os
import re
import sys

SLOT = re.compile(r"\bstatic\s+inline\s+std::function\s*<")
GALLERY = re.compile(r"Gallery|Showcase|Demo")


def strip_comments(text):
    text = re.sub(r"/\*.*?\*/", lambda m: re.sub(r"[^\n]", " ", m.group(0)), text, flags=re.S)
    return re.sub(r"//[^\n]*", "", text)


def slots_of(text):
    """(scope, name) for each slot, scope being the enclosing namespaces and classes."""
    text = strip_comments(text)
    out = []
    scopes = []  # names, or None for a brace that opens no named scope
    i = 0
    head = re.compile(r"(namespace\s+([\w:]+)|(?:struct|class)\s+(?:\[\[[^\]]*\]\]\s*)?(\w+)(?:\s+final)?(?:\s*:[^;{]*)?)\s*$")
    while i < len(text):
        c = text[i]
        if c == "{":
            before = text[max(0, i - 300):i]
            line = before.split(";")[-1].split("}")[-1].split("{")[-1].strip()
            m = head.search(line)
            scopes.append((m.group(2) or m.group(3)) if m else None)
            i += 1
            continue
        if c == "}":
            if scopes:
                scopes.pop()
            i += 1
            continue
        m = SLOT.match(text, i)
        if m and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            j = m.end()
            depth = 1
            while depth and j < len(text):
                depth += {"<": 1, ">": -1}.get(text[j], 0)
                j += 1
            end = text.index(";", j)
            declarators = text[j:end]
            # "a, b" or "a = default" or "a{...}"
            declarators = re.sub(r"=.*", "", declarators, flags=re.S)
            declarators = re.sub(r"\{.*\}", "", declarators, flags=re.S)
            if all(s is not None for s in scopes):
                for name in declarators.split(","):
                    name = name.strip()
                    if re.fullmatch(r"\w+", name):
                        out.append(("::".join(scopes), name))
            i = end
            continue
        i += 1
    return out


def main():
    source, output = sys.argv[1], sys.argv[2]
    src = os.path.join(source, "src")
    headers = []
    for root, _, files in os.walk(src):
        rel = os.path.relpath(root, src)
        if rel.split(os.sep)[0] in ("engine", "platform"):
            continue
        for f in files:
            if f.endswith(".h") and not GALLERY.search(f):
                headers.append(os.path.relpath(os.path.join(root, f), src))
    headers.sort()
    entries = []
    includes = []
    for h in headers:
        with open(os.path.join(src, h), encoding="utf-8") as f:
            found = slots_of(f.read())
        if found:
            includes.append(h)
        for scope, name in found:
            entries.append((f"{scope}::{name}", h))
    lines = ["// Written by tests/reach/hook_slots.py from the game's headers; do not edit.",
             '#include "reach/HookSlots.h"', ""]
    lines += [f'#include "{h}"' for h in includes]
    lines += ["", "namespace reach {", "", "std::vector<HookSlot> HookSlots() {", "    return {"]
    for qualified, header in entries:
        shown = qualified[4:] if qualified.startswith("vg::") else qualified
        lines.append(f'        {{"{shown}", "{header}", [] {{ return static_cast<bool>({qualified}); }}}},')
    lines += ["    };", "}", "", "}  // namespace reach", ""]
    text = "\n".join(lines)
    try:
        with open(output, encoding="utf-8") as f:
            if f.read() == text:
                return
    except OSError:
        pass
    with open(output, "w", encoding="utf-8") as f:
        f.write(text)


if __name__ == "__main__":
    main()
