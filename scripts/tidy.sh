#!/usr/bin/env bash
# Runs clang-tidy (checks in .clang-tidy) over the project's sources in parallel and prints every
# finding once, then their count. Compile commands come from $BUILD_DIR (default "build"; it is
# configured when it has none yet, nothing is built). Arguments narrow the run to the sources
# whose path contains one of them, e.g. `scripts/tidy.sh data/core device/`.
# TIDY_JOBS (default: the number of cores) clang-tidy processes run at a time; TIDY_SKIP leaves
# out the sources under the folders it lists, e.g. TIDY_SKIP="tests/ bench/".
#
# Most of clang-tidy's time goes into Qt's headers, parsed and matched again for every source.
# So the sources of one library (one compile command) are checked up to 8 at a time, in one
# translation unit that only includes them; a finding keeps its own file and line. Sources that
# do not compile together (helpers of one name in two files) are split until they do, down to
# one source alone. TIDY_SINGLE=1 checks every source on its own, as the compiler sees it.
# Exit code: 0 no findings, 1 findings, 2 clang-tidy missing or a file it could not compile.
set -euo pipefail
cd "$(dirname "$0")/.."
TIDY=${CLANG_TIDY:-$(command -v clang-tidy-14 || command -v clang-tidy || true)}
if [ -z "$TIDY" ]; then
  echo "tidy: clang-tidy not found (apt-get install clang-tidy)" >&2
  exit 2
fi
BUILD_DIR=${BUILD_DIR:-build}
if [ ! -f "$BUILD_DIR/compile_commands.json" ]; then
  GEN=()
  if [ ! -f "$BUILD_DIR/CMakeCache.txt" ] && command -v ninja >/dev/null; then GEN=(-G Ninja); fi
  # shellcheck disable=SC2086
  cmake -S . -B "$BUILD_DIR" "${GEN[@]}" ${CMAKE_ARGS:-} >/dev/null
fi
export TIDY TIDY_JOBS=${TIDY_JOBS:-$(nproc)} TIDY_SINGLE=${TIDY_SINGLE:-0} TIDY_SKIP=${TIDY_SKIP:-}
exec /usr/bin/python3 - "$BUILD_DIR/compile_commands.json" "$@" <<'PY'
import concurrent.futures, json, os, re, shlex, subprocess, sys, tempfile, threading

db, wanted = sys.argv[1], sys.argv[2:]
root = os.getcwd()
tidy, jobs, single = os.environ["TIDY"], int(os.environ["TIDY_JOBS"]), os.environ["TIDY_SINGLE"] == "1"
skip_dirs = tuple(d.rstrip("/") + "/" for d in os.environ["TIDY_SKIP"].split())



def units(db):
    """Each entry of the database with the file it compiles and the sources that file stands for:
    a unit of a unity build (CMake's Unity/unity_*.cxx in the build folder) stands for the
    sources it includes."""
    for entry in json.load(open(db)):
        path = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
        sources = [path]
        if re.search(r"/Unity/unity_[^/]*\.(cxx|c)$", path):
            with open(path) as f:
                sources = [os.path.normpath(m) for m in re.findall(r'^#include "([^"]+)"', f.read(), re.M)]
        yield entry, path, sources


# Our own translation units: everything in the database that lies in the source tree and not in
# a build folder (moc output is not ours to check), grouped by their compile command.
groups, seen = {}, set()
for entry, unit, sources in units(db):
    args = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    flags, skip = [], False
    for i, a in enumerate(args[1:], 1):
        if skip:
            skip = False
        elif a in ("-o", "-c"):
            skip = True
        elif a == "-include" and i + 1 < len(args) and "cmake_pch" in args[i + 1]:
            # The precompiled headers are the compiler's own (gcc's .gch): every source includes
            # what it uses anyway.
            skip = True
        elif a == "-Winvalid-pch":
            pass
        elif os.path.normpath(os.path.join(entry["directory"], a)) != unit:
            flags.append(a)
    for path in sources:
        rel = os.path.relpath(path, root)
        if rel.startswith("..") or rel.split(os.sep)[0].startswith("build") or rel in seen:
            continue
        if (wanted and not any(w in rel for w in wanted)) or rel.startswith(skip_dirs):
            continue
        seen.add(rel)
        groups.setdefault((entry["directory"], tuple(flags)), []).append(path)
if not seen:
    print("tidy: no sources matched", file=sys.stderr)
    sys.exit(2)

# Findings in the headers and sources of the tree's own folders (those that hold a source of the
# database), so that a new folder needs no entry in .clang-tidy and a source checked inside a
# unit keeps its findings; never in build folders (moc output) or Qt's headers.
folders = set()
for rel in (os.path.relpath(path, root) for _, _, sources in units(db) for path in sources):
    if not rel.startswith("..") and os.sep in rel and not rel.split(os.sep)[0].startswith("build"):
        folders.add(rel.split(os.sep)[0])
escape = lambda text: re.sub(r"([.\[\](){}*+?|^$\\])", r"\\\1", text)
header_filter = "^%s/(%s)/.*\\.(h|cpp)$" % (escape(root), "|".join(sorted(map(escape, folders))))

tmp = tempfile.TemporaryDirectory()
count = iter(range(1 << 30))
lock = threading.Lock()
output, failed, split = [], [], []


def run(directory, flags, path):
    # The configuration is the tree's (a unit lies outside it); warnings the compiler finds are
    # not clang-tidy's to report, even where the build makes them errors.
    cmd = [tidy, "--config-file=" + os.path.join(root, ".clang-tidy"), "--header-filter=" + header_filter, "--quiet", path,
           "--", *flags, "-Wno-error"]
    done = subprocess.run(cmd, cwd=directory, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    return done.returncode == 0, done.stdout


def check(directory, flags, sources):
    if len(sources) == 1:
        ok, out = run(directory, flags, sources[0])
        with lock:
            output.append(out)
            if not ok:
                failed.append(os.path.relpath(sources[0], root))
        return []
    unit = os.path.join(tmp.name, "unit%d.cpp" % next(count))
    with open(unit, "w") as f:
        f.writelines('#include "%s"\n' % p for p in sources)
    ok, out = run(directory, flags, unit)
    if ok:
        with lock:
            output.append(out)
        return []
    with lock:
        split.append(unit)
    half = len(sources) // 2
    return [(directory, flags, sources[:half]), (directory, flags, sources[half:])]


tasks = []
for (directory, flags), sources in groups.items():
    parts = len(sources) if single else -(-len(sources) // 8)
    tasks += [(directory, flags, sources[k::parts]) for k in range(parts)]
tasks.sort(key=lambda t: -len(t[2]))  # the largest first, so that no long one starts last
version = re.search(r"version [0-9.]+", subprocess.run([tidy, "--version"], stdout=subprocess.PIPE, text=True).stdout)
print("tidy: %d files in %d units, %d at a time (clang-tidy %s)" % (len(seen), len(tasks), jobs, version.group(0)),
      file=sys.stderr)
with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
    running = {pool.submit(check, *t) for t in tasks}
    while running:
        finished, running = concurrent.futures.wait(running, return_when=concurrent.futures.FIRST_COMPLETED)
        for f in finished:
            running |= {pool.submit(check, *t) for t in f.result()}

# A finding in a header shows up once per unit that includes it: print each one once. The units
# themselves include sources, which is all bugprone-suspicious-include has to say of them.
finding = re.compile(r"^([^ :]+):(\d+):(\d+): (warning|error): ")
lines = set()
for out in output:
    for line in out.splitlines():
        m = finding.match(line)
        if m and not m.group(1).startswith(tmp.name + "/"):
            lines.add((os.path.relpath(m.group(1), root), int(m.group(2)), int(m.group(3)), line[m.end(1):]))
for rel, _, _, rest in sorted(lines):
    print(rel + rest)
print("tidy: %d findings%s" % (len(lines), ", %d units split (their sources do not compile as one)" % len(split)
                                 if split else ""), file=sys.stderr)
if failed:
    print("tidy: clang-tidy could not check: " + " ".join(sorted(failed)), file=sys.stderr)
    sys.exit(2)
sys.exit(1 if lines else 0)
PY
