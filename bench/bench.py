#!/usr/bin/env python3
"""Measures kestrel against cat, the floor of its byte work and two peer converters.

  bench.py [--quick] [--rounds N] [--data DIR] [--bin DIR] [--only SUITES]

SUITES is a comma-separated choice of bench, big, count, pty, floor, tree,
profile and startup (default: all but floor, tree, profile and startup).
Corpora are generated into DIR (default /tmp/plover-bench) on first use and
reused afterwards; every tool runs in a scratch copy of them. See README.md.
"""

import argparse
import fcntl
import hashlib
import json
import os
import pty
import select
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import termios
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import gen_corpus  # noqa: E402

FULL = {"bench": 20000, "count": (10000, 20000, 40000), "big_scale": 1.0, "rounds": 5,
        "tree": (500, 40)}
QUICK = {"bench": 4000, "count": (2000, 4000, 8000), "big_scale": 0.05, "rounds": 3,
         "tree": (100, 40)}

CURSOR_QUERY = b"\x1b[6n"


# --- corpora -------------------------------------------------------------------

def ensure_messages(data, count, pool_count=None):
    """The folder of the first `count` typical messages, made once. A smaller
    folder is hard links into the folder of `pool_count` messages."""
    folder = os.path.join(data, f"messages-{count}")
    if os.path.exists(os.path.join(folder, ".complete")):
        return folder
    shutil.rmtree(folder, ignore_errors=True)
    if pool_count and pool_count > count:
        pool = ensure_messages(data, pool_count)
        os.makedirs(folder)
        for index in range(count):
            name = gen_corpus.name_for(index)
            os.link(os.path.join(pool, name), os.path.join(folder, name))
    else:
        print(f"generating {count} messages in {folder}", flush=True)
        gen_corpus.make_messages(folder, count)
    open(os.path.join(folder, ".complete"), "w").close()
    return folder


def ensure_big(data, scale):
    """One folder per large message, so each size can be timed on its own."""
    folders = []
    for index, megabytes in enumerate(gen_corpus.BIG_SIZES_MB):
        size = int(megabytes * scale * 1024 * 1024)
        folder = os.path.join(data, f"big-{size}")
        if not os.path.exists(os.path.join(folder, ".complete")):
            shutil.rmtree(folder, ignore_errors=True)
            print(f"generating a {size / 1e6:.0f} MB message in {folder}", flush=True)
            os.makedirs(folder)
            path = os.path.join(folder, gen_corpus.name_for(index))
            with open(path, "wb") as f:
                for piece in gen_corpus.big_message(index, size):
                    f.write(piece)
            when = gen_corpus.mtime_for(index)
            os.utime(path, (when, when))
            open(os.path.join(folder, ".complete"), "w").close()
        folders.append(folder)
    return folders


class Workspace:
    """A scratch copy of one corpus and a place for the tools' outputs."""

    def __init__(self, corpus, scratch):
        self.name = os.path.basename(corpus)
        self.dir = os.path.join(scratch, self.name)
        self.out = os.path.join(scratch, self.name + ".out")
        shutil.rmtree(self.dir, ignore_errors=True)
        os.makedirs(self.dir)
        self.files = sorted(n for n in os.listdir(corpus) if n.lower().endswith(".msg"))
        self.bytes = 0
        for name in self.files:
            shutil.copy2(os.path.join(corpus, name), os.path.join(self.dir, name))
            self.bytes += os.path.getsize(os.path.join(self.dir, name))

    def mailbox(self):
        return os.path.join(self.dir, "converted.msgs")

    def clean(self):
        for path in (self.out, self.mailbox(), os.path.join(self.dir, "converted.files")):
            if os.path.exists(path):
                os.unlink(path)


class TreeWorkspace:
    """A PMMail tree of `folders` folders (F0001.FLD ...) of `per` messages
    each, the first folders x per messages of a corpus in order, copied; and
    beside it the place of kestrel-tree's new tree and report."""

    def __init__(self, corpus, scratch, folders, per):
        self.name = f"tree-{folders}x{per}"
        self.dir = os.path.join(scratch, self.name)
        self.out = os.path.join(scratch, self.name + ".out")
        self.dest_dir = os.path.join(scratch, self.name + ".dest")
        self.dest = os.path.join(self.dest_dir, "PMMail")
        self.home = os.path.join(scratch, self.name + ".home")  # where the report goes
        for path in (self.dir, self.dest_dir, self.home):
            shutil.rmtree(path, ignore_errors=True)
            os.makedirs(path)
        names = sorted(n for n in os.listdir(corpus) if n.lower().endswith(".msg"))
        self.files = names[:folders * per]
        self.bytes = 0
        for index, name in enumerate(self.files):
            folder = os.path.join(self.dir, f"F{index // per + 1:04d}.FLD")
            os.makedirs(folder, exist_ok=True)
            shutil.copy2(os.path.join(corpus, name), os.path.join(folder, name))
            self.bytes += os.path.getsize(os.path.join(folder, name))

    def clean(self):
        if os.path.exists(self.out):
            os.unlink(self.out)
        for parent in (self.dest_dir, self.home):
            for entry in os.listdir(parent):
                path = os.path.join(parent, entry)
                if os.path.isdir(path):
                    shutil.rmtree(path)
                else:
                    os.unlink(path)

    def remove(self):
        for path in (self.dir, self.dest_dir, self.home):
            shutil.rmtree(path, ignore_errors=True)


# --- tools ---------------------------------------------------------------------

class Tool:
    def __init__(self, name, command, flushed=lambda w: [], env=None, same_as=None):
        self.name = name
        self.command = command  # Workspace -> (argv, cwd, stdout path)
        # Workspace -> the output files to fsync after the tool: the peers do
        # not flush their output to the disk, kestrel and the floor do.
        self.flushed = flushed
        self.env = env  # Workspace -> the environment, or None for this one's
        # The tool whose converted.msgs this one's must equal, checked once.
        self.same_as = same_as


FLOOR = None  # the path of the compiled floor program


def make_tools(bin_dir):
    tools = [
        Tool("cat", lambda w: (["cat", "--"] + w.files, w.dir, w.out), lambda w: [w.out]),
        Tool("floor", lambda w: ([FLOOR], w.dir, w.out), same_as="kestrel"),
        Tool("mailbox.py", lambda w: ([sys.executable, os.path.join(HERE, "peer_mailbox.py"),
                                       w.dir, w.out], w.dir, os.devnull), lambda w: [w.out]),
        Tool("mawk", lambda w: (["sh", os.path.join(HERE, "peer_mawk.sh"), w.dir, w.out],
                                w.dir, os.devnull), lambda w: [w.out]),
    ]
    kestrel = os.path.abspath(os.path.join(bin_dir, "kestrel"))
    if os.access(kestrel, os.X_OK):
        tools.insert(0, Tool("kestrel", lambda w: ([kestrel], w.dir, w.out)))
    else:
        print(f"note: {kestrel} is not built; measuring the others only", flush=True)
    return tools


class Sample:
    def __init__(self, wall, user, system, rss_kb, status):
        self.wall, self.user, self.system, self.rss_kb, self.status = wall, user, system, rss_kb, status


MEASURE = None  # the path of the compiled bench_measure helper


def build_helpers(data):
    """Compiles measure.cc and floor.cc into the data folder when they are
    missing or stale."""
    global MEASURE, FLOOR
    built = []
    for source_name, binary_name in (("measure.cc", "bench_measure"), ("floor.cc", "bench_floor")):
        source = os.path.join(HERE, source_name)
        binary = os.path.join(data, binary_name)
        if not os.path.exists(binary) or os.path.getmtime(binary) < os.path.getmtime(source):
            subprocess.run(["c++", "-O2", "-std=c++20", "-o", binary, source], check=True)
        built.append(binary)
    MEASURE, FLOOR = built


def run_plain(argv, cwd, stdout_path, flushed=(), env=None):
    """Runs one command without a terminal (its own session) and measures it,
    with an fsync of each file in `flushed` after it."""
    options = [arg for path in flushed for arg in ("--fsync", path)]
    result = subprocess.run([MEASURE] + options + [stdout_path] + argv, cwd=cwd, env=env,
                            capture_output=True, check=True)
    wall, user, system, rss_kb, status = result.stdout.split()
    return Sample(float(wall), float(user), float(system), int(rss_kb), int(status))


def run_on_pty(argv, cwd, stdout_path=None, rows=25, cols=80):
    """Runs a command on a new pseudo-terminal that answers cursor queries the
    way a terminal does. With stdout_path, standard output goes to that file
    while /dev/tty stays the pty. Returns the sample and the query count."""
    master, slave = pty.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))
    start = time.perf_counter()
    pid = os.fork()
    if pid == 0:
        try:
            os.close(master)
            os.setsid()
            fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
            os.dup2(slave, 0)
            os.dup2(slave, 1)
            os.dup2(slave, 2)
            if stdout_path:
                fd = os.open(stdout_path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
                os.dup2(fd, 1)
            os.chdir(cwd)
            os.execvp(argv[0], argv)
        finally:
            os._exit(127)
    os.close(slave)
    queries = 0
    tail = b""
    while True:
        try:
            readable, _, _ = select.select([master], [], [], 1.0)
        except InterruptedError:
            continue
        if not readable:
            continue
        try:
            chunk = os.read(master, 1 << 16)
        except OSError:  # EIO: the last holder of the pty's other side has gone
            break
        if not chunk:
            break
        window = tail + chunk
        found = window.count(CURSOR_QUERY)
        if found:
            queries += found
            # Any row will do for a progress line; answer as a terminal would.
            os.write(master, b"\x1b[5;1R" * found)
        tail = window[-(len(CURSOR_QUERY) - 1):]
    _, status, usage = os.wait4(pid, 0)
    wall = time.perf_counter() - start
    os.close(master)
    return Sample(wall, usage.ru_utime, usage.ru_stime, usage.ru_maxrss,
                  os.waitstatus_to_exitcode(status)), queries


# --- measuring and reporting ---------------------------------------------------

def run_tool(tool, workspace):
    env = tool.env(workspace) if tool.env else None
    return run_plain(*tool.command(workspace), tool.flushed(workspace), env)


def digest(path):
    if not os.path.exists(path):
        return None
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for piece in iter(lambda: f.read(1 << 20), b""):
            h.update(piece)
    return h.hexdigest()


def measure(tools, workspace, rounds):
    """Interleaved rounds on a warm cache; returns {tool name: [Sample]}."""
    samples = {tool.name: [] for tool in tools}
    mailboxes = {}
    for tool in tools:  # warm-up, not counted: fills the page cache, checks the tool
        workspace.clean()
        sample = run_tool(tool, workspace)
        if sample.status != 0:
            print(f"warning: {tool.name} exited with {sample.status} on {workspace.name}", flush=True)
        compared = {t.same_as for t in tools} | {t.name for t in tools if t.same_as}
        if hasattr(workspace, "mailbox") and tool.name in compared:
            mailboxes[tool.name] = digest(workspace.mailbox())
    for tool in tools:
        if tool.same_as in mailboxes and tool.name in mailboxes:
            same = mailboxes[tool.name] == mailboxes[tool.same_as]
            print(f"  {tool.name}'s mailbox is {'byte-identical to' if same else 'NOT the same as'} "
                  f"{tool.same_as}'s", flush=True)
    for round_index in range(rounds):
        order = tools[round_index % len(tools):] + tools[:round_index % len(tools)]
        for tool in order:
            workspace.clean()
            samples[tool.name].append(run_tool(tool, workspace))
    workspace.clean()
    return samples


class Figures:
    def __init__(self, samples, messages, size):
        self.wall = statistics.median(s.wall for s in samples)
        self.user = statistics.median(s.user for s in samples)
        self.system = statistics.median(s.system for s in samples)
        self.rss_mb = max(s.rss_kb for s in samples) / 1024
        self.messages_per_s = messages / self.wall if self.wall else 0
        self.mb_per_s = size / 1e6 / self.wall if self.wall else 0
        failed = sorted({s.status for s in samples if s.status != 0})
        self.note = f"  exit {','.join(map(str, failed))}!" if failed else ""


def ratio(a, b):
    return f"{a / b:8.2f}" if b else "       -"


def report(title, samples, messages, size, rounds):
    figures = {name: Figures(s, messages, size) for name, s in samples.items() if s}
    width = max([11] + [len(name) + 1 for name in figures])  # the tool column
    print()
    print(f"{title}: {messages} messages, {size / 1e6:.1f} MB, median of {rounds} rounds")
    print(f"  {'tool':<{width}}{'wall s':>9}{'user s':>9}{'sys s':>9}{'RSS MB':>9}"
          f"{'msgs/s':>10}{'MB/s':>9}")
    for name, f in figures.items():
        print(f"  {name:<{width}}{f.wall:9.3f}{f.user:9.3f}{f.system:9.3f}{f.rss_mb:9.1f}"
              f"{f.messages_per_s:10.0f}{f.mb_per_s:9.1f}{f.note}")
    references = [name for name in ("cat", "floor", "mailbox.py", "mawk") if name in figures]
    if "kestrel-tree" in figures and "kestrel" in figures:
        references.append("kestrel")
    if len(figures) < 2:
        references = []
    for reference in references:
        r = figures[reference]
        print(f"  as a ratio to {reference} (wall, user, sys, peak RSS)")
        for name, f in figures.items():
            if name == reference:
                continue
            print(f"    {name:<{width}}{ratio(f.wall, r.wall)}{ratio(f.user, r.user)}"
                  f"{ratio(f.system, r.system)}{ratio(f.rss_mb, r.rss_mb)}")
    return figures


def measure_bench_corpus(title, config, data, scratch, tools):
    corpus = ensure_messages(data, config["bench"], max(config["count"]))
    workspace = Workspace(corpus, scratch)
    samples = measure(tools, workspace, config["rounds"])
    report(title, samples, len(workspace.files), workspace.bytes, config["rounds"])
    shutil.rmtree(workspace.dir, ignore_errors=True)


def suite_bench(config, data, scratch, tools):
    measure_bench_corpus("bench", config, data, scratch, tools)


def suite_big(config, data, scratch, tools):
    rounds = min(config["rounds"], 3)
    per_mb = {}
    for corpus in ensure_big(data, config["big_scale"]):
        workspace = Workspace(corpus, scratch)
        samples = measure(tools, workspace, rounds)
        figures = report(f"big ({workspace.name})", samples, len(workspace.files), workspace.bytes,
                         rounds)
        for name, f in figures.items():
            per_mb.setdefault(name, []).append((workspace.bytes / 1e6, f.wall, f.rss_mb))
        shutil.rmtree(workspace.dir, ignore_errors=True)
    print()
    print("big: seconds per MB by message size (constant when time is linear in size)")
    for name, points in per_mb.items():
        cells = "  ".join(f"{mb:6.0f} MB {wall / mb * 1000:7.2f} ms/MB {rss:6.1f} MB RSS"
                          for mb, wall, rss in points)
        print(f"  {name:<11}{cells}")


def suite_count(config, data, scratch, tools):
    rounds = config["rounds"]
    chosen = [t for t in tools if t.name in ("kestrel", "cat", "floor")]
    walls = {t.name: [] for t in chosen}
    for count in config["count"]:
        workspace = Workspace(ensure_messages(data, count, max(config["count"])), scratch)
        samples = measure(chosen, workspace, rounds)
        figures = report(f"count ({count})", samples, len(workspace.files), workspace.bytes, rounds)
        for name, f in figures.items():
            walls[name].append(f.wall)
        shutil.rmtree(workspace.dir, ignore_errors=True)
    print()
    low, mid, high = config["count"]
    print(f"count: time of {high} messages as a ratio to {mid} (2.0 is linear)")
    for name, w in walls.items():
        print(f"  {name:<11}{w[2] / w[1]:8.2f}   ({low}: {w[0]:.3f} s, {mid}: {w[1]:.3f} s, "
              f"{high}: {w[2]:.3f} s)")


def suite_pty(config, data, scratch, tools):
    kestrel = next((t for t in tools if t.name == "kestrel"), None)
    if kestrel is None:
        print("\npty: skipped, kestrel is not built")
        return
    rounds = config["rounds"]
    print()
    print("pty: kestrel on a 25x80 pseudo-terminal that answers cursor queries")
    for count in (config["count"][0], config["bench"]):
        workspace = Workspace(ensure_messages(data, count, max(config["count"])), scratch)
        argv, cwd, out = kestrel.command(workspace)
        results = {"screen": [], "redirected": []}
        queries = {"screen": set(), "redirected": set()}
        for _ in range(rounds):
            for mode in results:
                workspace.clean()
                sample, found = run_on_pty(argv, cwd, out if mode == "redirected" else None)
                results[mode].append(sample)
                queries[mode].add(found)
        workspace.clean()
        screen = statistics.median(s.wall for s in results["screen"])
        redirected = statistics.median(s.wall for s in results["redirected"])
        print(f"  {count:6d} messages: cursor queries per run {sorted(queries['screen'])} "
              f"(stdout redirected: {sorted(queries['redirected'])}); "
              f"wall {screen:.3f} s on the screen, {redirected:.3f} s redirected, "
              f"ratio {screen / redirected:.3f}")
        shutil.rmtree(workspace.dir, ignore_errors=True)


def suite_floor(config, data, scratch, tools):
    """The bench corpus once more, beside a bare REXX loop packed like kestrel."""
    packer = os.path.abspath(os.path.join(config["bin"], "ploverc"))
    if not os.access(packer, os.X_OK):
        print("floor: ploverc is not built; skipped", flush=True)
        return
    loop = os.path.join(data, "floor_loop")
    subprocess.run([packer, "-o", loop, os.path.join(HERE, "floor_loop.rexx")], check=True)
    # Packed the way kestrel is: the launcher registers our packages before
    # the program starts, so it calls SysFileTree and the Mail functions as
    # kestrel does.
    package_loop = os.path.join(data, "floor_package_loop")
    subprocess.run([packer, "-o", package_loop, os.path.join(HERE, "floor_package_loop.rexx")],
                   check=True)
    chosen = [t for t in tools if t.name in ("kestrel", "cat", "floor", "mawk")]
    # Its mailbox is flushed to the disk after it, as the peers' outputs are.
    chosen.append(Tool("rexx loop", lambda w: ([loop], w.dir, w.out), lambda w: [w.mailbox()]))
    # MailClose flushes both of its files itself, as in kestrel.
    chosen.append(Tool("rexx and package loop", lambda w: ([package_loop], w.dir, w.out)))
    measure_bench_corpus("floor (bench corpus)", config, data, scratch, chosen)


def suite_tree(config, data, scratch, tools):
    """kestrel-tree on a tree of folders beside kestrel, the floor and cat on
    the same messages in one folder."""
    tree_program = os.path.abspath(os.path.join(config["bin"], "kestrel-tree"))
    if not os.access(tree_program, os.X_OK):
        print("\ntree: kestrel-tree is not built; skipped", flush=True)
        return
    folders, per = config["tree"]
    count = folders * per
    corpus = ensure_messages(data, count, max(max(config["count"]), count))
    rounds = config["rounds"]
    tree = TreeWorkspace(corpus, scratch, folders, per)
    flat = Workspace(corpus, scratch)

    def tree_env(w):
        return dict(os.environ, HOME=w.home)

    kestrel_tree = Tool("kestrel-tree", lambda w: ([tree_program, w.dest], w.dir, w.out),
                        env=tree_env)
    one_folder = [t for t in tools if t.name in ("kestrel", "floor", "cat")]
    # Both workspaces in every round, the order rotating, as within one.
    samples = {t.name: [] for t in [kestrel_tree] + one_folder}
    jobs = [(kestrel_tree, tree)] + [(t, flat) for t in one_folder]
    for tool, workspace in jobs:  # warm-up
        workspace.clean()
        sample = run_tool(tool, workspace)
        if sample.status != 0:
            print(f"warning: {tool.name} exited with {sample.status} on {workspace.name}", flush=True)
    for round_index in range(rounds):
        shift = round_index % len(jobs)
        for tool, workspace in jobs[shift:] + jobs[:shift]:
            workspace.clean()
            samples[tool.name].append(run_tool(tool, workspace))
    tree.clean()
    flat.clean()
    report(f"tree ({folders} folders x {per} messages; the others on them in one folder)",
           samples, count, flat.bytes, rounds)
    tree.remove()
    shutil.rmtree(flat.dir, ignore_errors=True)


def suite_profile(config, data, scratch, tools):
    """Instruction and system-call counts of one kestrel run: steadier than
    wall time on a busy machine, and they show where the time goes."""
    kestrel = next((t for t in tools if t.name == "kestrel"), None)
    if kestrel is None:
        print("\nprofile: skipped, kestrel is not built")
        return
    count = 1000
    workspace = Workspace(ensure_messages(data, count, max(config["count"])), scratch)
    argv, cwd, out = kestrel.command(workspace)
    print()
    print(f"profile: kestrel on {count} messages ({workspace.bytes / 1e6:.1f} MB)")
    if shutil.which("valgrind"):
        workspace.clean()
        log = os.path.join(scratch, "callgrind.log")
        subprocess.run(["valgrind", "--tool=callgrind", f"--log-file={log}",
                        f"--callgrind-out-file={os.path.join(scratch, 'callgrind.out')}"] + argv,
                       cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       stdin=subprocess.DEVNULL, start_new_session=True)
        refs = [line for line in open(log) if "refs:" in line]
        if refs:
            total = int(refs[0].split("refs:")[1].strip().replace(",", ""))
            print(f"  instructions: {total:,} ({total / count:,.0f} per message, "
                  f"{total / workspace.bytes:.1f} per input byte)")
    if shutil.which("strace"):
        workspace.clean()
        log = os.path.join(scratch, "strace.log")
        subprocess.run(["strace", "-f", "-c", "-o", log] + argv, cwd=cwd,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       stdin=subprocess.DEVNULL, start_new_session=True)
        print("  system calls per message:")
        for line in open(log):
            fields = line.split()
            if len(fields) >= 5 and fields[3].isdigit() and int(fields[3]) >= count:
                print(f"    {fields[-1]:<12}{int(fields[3]) / count:6.2f}")
    workspace.clean()
    shutil.rmtree(workspace.dir, ignore_errors=True)


def suite_startup(config, data, scratch, tools):
    """How long a packed program takes to start and end, beside the same
    program run by regina: a hello-world packed normally, as the second program
    of a library and self-contained, and a program that calls the interpreter's
    RexxUtil, packed normally and self-contained."""
    packer = os.path.abspath(os.path.join(config["bin"], "ploverc"))
    if not os.access(packer, os.X_OK) or not shutil.which("regina"):
        print("startup: ploverc or regina is missing; skipped", flush=True)
        return
    folder = os.path.join(scratch, "startup")
    os.makedirs(folder, exist_ok=True)
    sources = {"hello": "say 'hello'\n", "util": "say SysUtilVersion()\n",
               # regina finds RexxUtil's functions only once they are added.
               "regina-util": "call RxFuncAdd 'SysUtilVersion', 'RexxUtil', 'SysUtilVersion'\n"
                              "say SysUtilVersion()\n"}
    for name, text in sources.items():
        with open(os.path.join(folder, name + ".rexx"), "w") as f:
            f.write(text)
    source = {name: os.path.join(folder, name + ".rexx") for name in sources}

    def pack(out, *args):
        path = os.path.join(folder, out)
        subprocess.run([packer, "-o", path, *args], check=True)
        return path

    commands = {
        "regina hello.rexx": ["regina", source["hello"]],
        "packed hello": [pack("hello", source["hello"])],
        "library hello": [pack("library", "--library", "other=" + source["hello"],
                               "hello=" + source["hello"]), "hello"],
        "self-contained hello": [pack("hello-sc", "--self-contained", source["hello"])],
        "regina RexxUtil": ["regina", source["regina-util"]],
        "packed RexxUtil": [pack("util", source["util"])],
        "self-contained RexxUtil": [pack("util-sc", "--self-contained", source["util"])],
    }
    quick = config["rounds"] < FULL["rounds"]
    runs = 100 if quick else 500
    rounds = config["rounds"] if quick else max(config["rounds"], 6)
    times = {name: [] for name in commands}
    cpu = {name: [] for name in commands}  # user + system time per start
    loads = []
    how = "hyperfine, without a shell"
    # Interleaved rounds, the order rotating each round, so that a busy moment
    # of the machine weighs on every command alike; the median of the rounds
    # counts. The warm-up starts make the self-contained programs' kept copies
    # of their libraries. The CPU time a start takes is shown beside its wall
    # time: on a machine busy with other work it says more, as it leaves out
    # the time a start waits for a processor.
    names = list(commands)
    for round_number in range(rounds):
        shift = round_number % len(names)
        order = names[shift:] + names[:shift]
        if shutil.which("hyperfine"):
            export = os.path.join(folder, "times.json")
            subprocess.run(["hyperfine", "-N", "-w", "20", "-r", str(runs), "--export-json", export]
                           + [" ".join(commands[name]) for name in order],
                           cwd=folder, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                           check=True)
            with open(export) as f:
                results = json.load(f)["results"]
            for name, result in zip(order, results):
                times[name].append(result["median"])
                cpu[name].append(result["user"] + result["system"])
            loads.append(os.getloadavg()[0])
            continue
        how = "a loop of fork and exec from Python (hyperfine is not installed)"
        for name in order:
            began = time.perf_counter()
            used = os.times()
            for _ in range(runs):
                subprocess.run(commands[name], cwd=folder, stdout=subprocess.DEVNULL,
                               stdin=subprocess.DEVNULL, check=True)
            ended = os.times()
            times[name].append((time.perf_counter() - began) / runs)
            cpu[name].append((ended.children_user - used.children_user +
                              ended.children_system - used.children_system) / runs)
        loads.append(os.getloadavg()[0])
    print()
    print(f"startup: {runs} starts per round, {rounds} rounds, median per start "
          f"(measured with {how}); load {min(loads):.1f} to {max(loads):.1f} "
          f"on {os.cpu_count()} processors")
    median = {name: statistics.median(values) for name, values in times.items()}
    median_cpu = {name: statistics.median(values) for name, values in cpu.items()}
    print(f"  {'':<26}{'wall':>9}{'cpu':>10}")
    for name in names:
        print(f"  {name:<26}{median[name] * 1000:6.3f} ms{median_cpu[name] * 1000:7.3f} ms")
    print(f"  {'ratios':<42}{'wall':>7}{'cpu':>8}")
    pairs = [(name, "regina hello.rexx", "regina hello")
             for name in ("packed hello", "self-contained hello", "regina RexxUtil",
                          "packed RexxUtil", "self-contained RexxUtil")]
    pairs += [(name, "regina RexxUtil", "regina RexxUtil")
              for name in ("packed RexxUtil", "self-contained RexxUtil")]
    for name, base, label in pairs:
        print(f"  {name + ' / ' + label:<42}{median[name] / median[base]:7.3f}"
              f"{median_cpu[name] / median_cpu[base]:8.3f}")
    print(f"  library dispatch{'':<26}{(median['library hello'] - median['packed hello']) * 1000:+7.3f} ms")
    shutil.rmtree(folder, ignore_errors=True)


def suite_calls(config, data, scratch, tools):
    """What one program of a library calling another costs, beside an external
    routine called under regina, and a recursion of 1,000 levels in each."""
    packer = os.path.abspath(os.path.join(config["bin"], "ploverc"))
    if not os.access(packer, os.X_OK) or not shutil.which("regina"):
        print("calls: ploverc or regina is missing; skipped", flush=True)
        return
    folder = os.path.join(scratch, "calls")
    macros = os.path.join(folder, "macros")  # regina's search: upper-case names, REGINA_MACROS
    os.makedirs(macros, exist_ok=True)
    programs = {
        "loop": "parse arg n\ndo i = 1 to n; call callee i; end\n",
        "callee": "return arg(1)\n",
        "deep": "parse arg n\nsay depth(n)\n",
        "depth": "parse arg n\nif n <= 0 then return 0\nreturn 1 + depth(n - 1)\n",
    }
    for name, text in programs.items():
        for path in (os.path.join(folder, name + ".rexx"), os.path.join(macros, name.upper() + ".rexx")):
            with open(path, "w") as f:
                f.write(text)
    library = os.path.join(folder, "library")
    subprocess.run([packer, "-o", library, "--library"]
                   + [f"{name}={os.path.join(folder, name + '.rexx')}" for name in programs],
                   check=True)
    env = dict(os.environ, REGINA_MACROS=macros)
    calls = 5000 if config["rounds"] < FULL["rounds"] else 20000
    depth = 1000
    commands = {
        "plover": lambda program, n: [library, program, str(n)],
        "regina": lambda program, n: ["regina", os.path.join(folder, program + ".rexx"), str(n)],
    }
    out = os.path.join(folder, "out")
    per_call = {name: [] for name in commands}
    deep = {name: [] for name in commands}
    for round_number in range(config["rounds"] + 1):  # the first round warms up, uncounted
        for name, argv in commands.items():
            empty = run_plain(argv("loop", 0), folder, out, env=env)
            full = run_plain(argv("loop", calls), folder, out, env=env)
            recursion = run_plain(argv("deep", depth), folder, out, env=env)
            with open(out) as f:
                answer = f.read().strip()
            if full.status or recursion.status or answer != str(depth):
                print(f"calls: {name} failed (exit {full.status}, {recursion.status}: {answer[:60]})")
                return
            if round_number:
                per_call[name].append((full.wall - empty.wall) / calls)
                deep[name].append(recursion)
    print()
    print(f"calls: {calls} calls of a program that returns its argument, {config['rounds']} rounds, "
          f"medians; a recursion of {depth} levels")
    for name in commands:
        wall = statistics.median(s.wall for s in deep[name])
        rss = max(s.rss_kb for s in deep[name])
        print(f"  {name:<8} {statistics.median(per_call[name]) * 1000:8.4f} ms per call   "
              f"recursion {wall:6.2f} s, peak RSS {rss / 1024:7.1f} MB")
    ratio_text = statistics.median(per_call["plover"]) / statistics.median(per_call["regina"])
    print(f"  plover / regina per call {ratio_text:6.2f} (target: at most 2)")
    shutil.rmtree(folder, ignore_errors=True)


SUITES = {"bench": suite_bench, "big": suite_big, "count": suite_count, "pty": suite_pty,
          "floor": suite_floor, "tree": suite_tree, "profile": suite_profile,
          "startup": suite_startup, "calls": suite_calls}


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--quick", action="store_true", help="small corpora, few rounds")
    parser.add_argument("--rounds", type=int, help="rounds per measurement")
    parser.add_argument("--data", default=os.environ.get("PLOVER_BENCH_DIR", "/tmp/plover-bench"))
    parser.add_argument("--bin", default=os.path.join(os.path.dirname(HERE), "build", "bin"))
    parser.add_argument("--only", default="bench,big,count,pty")
    args = parser.parse_args(argv[1:])
    config = dict(QUICK if args.quick else FULL)
    if args.rounds:
        config["rounds"] = args.rounds
    config["bin"] = args.bin
    chosen = [s.strip() for s in args.only.split(",") if s.strip()]
    unknown = [s for s in chosen if s not in SUITES]
    if unknown:
        parser.error(f"unknown suite: {', '.join(unknown)}")
    os.makedirs(args.data, exist_ok=True)
    scratch = os.path.join(args.data, "work")
    os.makedirs(scratch, exist_ok=True)
    build_helpers(args.data)
    tools = make_tools(args.bin)
    signal.signal(signal.SIGPIPE, signal.SIG_DFL)
    print(f"tools: {', '.join(t.name for t in tools)}; data in {args.data}", flush=True)
    for name in chosen:
        SUITES[name](config, args.data, scratch, tools)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
