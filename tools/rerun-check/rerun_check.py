#!/usr/bin/env python3
"""Reruns every content tool into a temporary copy of the tree and fails when one writes anything
that differs from what is committed: the content files are the tools' output, so a rerun of any
tool must be byte-identical (hand edits belong in the tool, not only in the file it writes).

    python3 tools/rerun-check/rerun_check.py                    # from anywhere in the repository
    python3 tools/rerun-check/rerun_check.py --only roadgen     # the tools whose path holds "roadgen"
    python3 tools/rerun-check/rerun_check.py --assetgen build/tools/assetgen/assetgen \\
        --generated build/assets-gen                            # and the build's generated assets

Each tool runs from the root of a copy of its own, on the tree as it stands in the working copy (so
a change is checked before it is committed), on the interpreter that runs the check; several run at
once (--jobs). A failure names the tool and the first file it wrote differently, with the first
line that differs. Every script under tools/ that can be run ("__main__") is either in TOOLS or in
NOT_CONTENT_TOOLS: a new generator is checked as soon as it exists.

assetgen writes into the build folder, not into the tree: with --assetgen and --generated it is run
into a temporary folder and every file it writes must equal the build's copy.
"""
import argparse
import concurrent.futures
import glob
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))

# The content tools (paths under tools/, globs allowed), the slowest first: each runs in a copy of
# its own, so they need no order among themselves.
TOOLS = [
    "dioramas/shop_backdrops.py",
    "roadgen/roadgen.py",
    "roadgen/breakables.py",
    "roadgen/traffic.py",
    "roadgen/pickups.py",
    "vehicles/generate.py",
    "vehicles/cargo.py",
    "dioramas/map_dioramas.py",
    "assetgen/postcards.py",
    "layouts/*.py",
]
# Scripts under tools/ that write no content.
NOT_CONTENT_TOOLS = ["rerun-check/rerun_check.py"]
# What the copy holds: the tools and everything they read and write.
COPIED = ["assets", "tools"]
SKIPPED = ("__pycache__",)


def tool_scripts():
    listed = []
    for pattern in TOOLS:
        found = sorted(os.path.relpath(p, os.path.join(REPO, "tools")) for p in glob.glob(os.path.join(REPO, "tools", pattern)))
        if not found:
            raise SystemExit(f"rerun check: no tool matches tools/{pattern}: mend TOOLS in {os.path.relpath(__file__, REPO)}")
        listed += [f for f in found if f not in listed]
    return listed


def unlisted_scripts(listed):
    """Runnable scripts under tools/ the check knows nothing of."""
    out = []
    for path in sorted(glob.glob(os.path.join(REPO, "tools", "**", "*.py"), recursive=True)):
        rel = os.path.relpath(path, os.path.join(REPO, "tools"))
        if rel in listed or rel in NOT_CONTENT_TOOLS:
            continue
        with open(path, encoding="utf-8") as f:
            if "__main__" in f.read():
                out.append(rel)
    return out


def snapshot(root):
    """Every file under the copied folders: relative path -> sha256 of its bytes."""
    files = {}
    for top in COPIED:
        for d, dirs, names in os.walk(os.path.join(root, top)):
            dirs[:] = sorted(x for x in dirs if x not in SKIPPED)
            for n in names:
                if n.endswith(".pyc"):
                    continue
                p = os.path.join(d, n)
                with open(p, "rb") as f:
                    files[os.path.relpath(p, root)] = hashlib.sha256(f.read()).hexdigest()
    return files


def first_difference(want_path, got_path):
    """The first line that differs between the committed file and the tool's, shortened."""
    def lines(p):
        with open(p, "rb") as f:
            return f.read().decode("utf-8", "replace").splitlines(keepends=True)
    want, got = lines(want_path), lines(got_path)
    for i, (a, b) in enumerate(zip(want, got)):
        if a != b:
            return f"line {i + 1}: tree {short(a)} / tool {short(b)}"
    if len(want) != len(got):
        i = min(len(want), len(got))
        return f"line {i + 1}: the {'tool' if len(got) > len(want) else 'tree'}'s file goes on ({short((got if len(got) > len(want) else want)[i])})"
    return "the same lines, other bytes (the line ends or the end of the file)"


def short(line, width=90):
    s = line.rstrip("\n")
    return repr(s if len(s) <= width else s[:width] + "...")


def compare(before, root, source):
    """(path, what) for every file the tool changed, added or removed, sorted by path."""
    after = snapshot(root)
    out = []
    for rel in sorted(set(before) | set(after)):
        if rel not in after:
            out.append((rel, "removed"))
        elif rel not in before:
            out.append((rel, "new: the tree has no such file"))
        elif before[rel] != after[rel]:
            out.append((rel, first_difference(os.path.join(source, rel), os.path.join(root, rel))))
    return out


def run_tool(rel, before):
    """Runs one tool in a copy of the tree of its own; the failure it makes, or None."""
    with tempfile.TemporaryDirectory(prefix="rerun-check-") as root:
        for top in COPIED:
            shutil.copytree(os.path.join(REPO, top), os.path.join(root, top), symlinks=True,
                            ignore=shutil.ignore_patterns(*SKIPPED, "*.pyc"))
        env = dict(os.environ, PYTHONDONTWRITEBYTECODE="1")
        proc = subprocess.run([sys.executable, os.path.join("tools", rel)], cwd=root, env=env,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        if proc.returncode != 0:
            hint = ("\n    (the tools run on this interpreter, " + sys.executable + "; scripts/setup-deps installs their modules "
                    "for the system's /usr/bin/python3)") if "ModuleNotFoundError" in proc.stdout else ""
            return f"tools/{rel} failed (exit {proc.returncode}):\n    " + "\n    ".join(proc.stdout.strip().splitlines()[-8:]) + hint
        changes = compare(before, root, REPO)
        if changes:
            path, what = changes[0]
            more = f" (and {len(changes) - 1} more files)" if len(changes) > 1 else ""
            return f"tools/{rel} writes {path} differently from the tree{more}: {what}"
        return None


def check_tools(only, jobs):
    listed = tool_scripts()
    failures = []
    for rel in unlisted_scripts(listed):
        failures.append(f"tools/{rel}: a script the rerun check does not run; add it to TOOLS (or to NOT_CONTENT_TOOLS "
                        f"if it writes no content) in tools/rerun-check/rerun_check.py")
    tools = [t for t in listed if not only or any(o in t for o in only)]
    before = snapshot(REPO)
    # every tool in a copy of its own, so they run side by side and each sees the tree as it is
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        results = list(pool.map(lambda rel: run_tool(rel, before), tools))
    for rel, failure in zip(tools, results):
        if failure:
            failures.append(failure)
        else:
            print(f"ok  tools/{rel}")
    return failures


def start_assetgen(assetgen, out):
    """assetgen runs beside the Python tools (it reads only its recipes)."""
    recipes = os.path.join(REPO, "tools", "assetgen", "recipes")
    return subprocess.Popen([assetgen, recipes, out], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)


def check_assetgen(proc, out, generated):
    output, _ = proc.communicate()
    if proc.returncode != 0:
        return [f"assetgen failed (exit {proc.returncode}): {output.strip()[-400:]}"]
    wrote = snapshot_dir(out)
    differ = []
    for rel in sorted(wrote):
        built = os.path.join(generated, rel)
        if not os.path.exists(built):
            differ.append((rel, "the build has no such file"))
        else:
            with open(built, "rb") as f:
                if hashlib.sha256(f.read()).hexdigest() != wrote[rel]:
                    differ.append((rel, "other bytes"))
    if differ:
        path, what = differ[0]
        more = f" (and {len(differ) - 1} more files)" if len(differ) > 1 else ""
        return [f"assetgen writes {path} differently from the build's {generated}{more}: {what} "
                f"(rebuild after changing a recipe; otherwise assetgen's output is not the same from one run to the next)"]
    print(f"ok  assetgen ({len(wrote)} files)")
    return []


def snapshot_dir(root):
    files = {}
    for d, _, names in os.walk(root):
        for n in names:
            p = os.path.join(d, n)
            with open(p, "rb") as f:
                files[os.path.relpath(p, root)] = hashlib.sha256(f.read()).hexdigest()
    return files


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--only", action="append", default=[], help="run only the tools whose path holds this text")
    ap.add_argument("--assetgen", help="the built assetgen, to check against --generated")
    ap.add_argument("--generated", help="the build's generated asset folder")
    ap.add_argument("--jobs", type=int, default=4, help="tools run at once (each in a copy of its own)")
    args = ap.parse_args()
    if bool(args.assetgen) != bool(args.generated):
        raise SystemExit("rerun check: --assetgen and --generated go together")
    with tempfile.TemporaryDirectory(prefix="rerun-check-assetgen-") as out:
        proc = start_assetgen(args.assetgen, out) if args.assetgen else None
        failures = check_tools(args.only, max(1, args.jobs))
        if proc:
            failures += check_assetgen(proc, out, args.generated)
    for f in failures:
        print("FAIL " + f)
    if failures:
        print(f"{len(failures)} content tool check(s) failed: mend the tool (or the file, where it is the faulty one) "
              f"so that a rerun writes the tree as it is")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
