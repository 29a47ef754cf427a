#!/usr/bin/env python3
"""Runs the benchmarks of a release build and prints a table of medians and ratios.

Whole-process timings come from hyperfine, peak memory from /usr/bin/time -v,
instruction counts from valgrind's callgrind, the scanners' throughput from the
Google Benchmark program in this folder. The stand-in gateway serves the
requests on a loopback address in 127.0.9.x, port 8060. The scan cases run only
inside a network namespace made here and removed on exit; without root they
are skipped. With --baseline, the read is also measured against that build of
an earlier commit, named by --baseline-name.

    run_bench.py --build-dir DIR [--quick] [--baseline PROGRAM --baseline-name NAME]
"""

import argparse
import datetime
import json
import os
import re
import shlex
import signal
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "gateway"))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
sys.dont_write_bytecode = True

from gateway import Reply, StandIn  # noqa: E402
from namespaces import SEGMENT, Namespaces, why_no_namespaces  # noqa: E402
from pages import root_page  # noqa: E402
from replies import message, read_reply  # noqa: E402

ADDRESS_PREFIX = "127.0.9."
PASSWORD = "bench"
RECIPIENTS = "13800138000,13900139000"
TEXT = "Meeting at 10:00, room #4 & 5"
READ_MESSAGES = 10000
# The read's cost grows with its messages: the smaller and the larger read.
SCALED_READS = (1000, 100000)
# A send reply of nothing but short tags: one printed line per four bytes.
LONG_REPLY_BYTES = 60 * 1000 * 1000
LONG_REPLY = b"<a/>" * (LONG_REPLY_BYTES // 4)

SEND_REPLY = (b'<?xml version="1.0" encoding="UTF-8"?>'
              b"<response><action>sendmessage</action><data><acceptreport>"
              b"<statuscode>0</statuscode><statusmessage>Message accepted for delivery"
              b"</statusmessage><messageid>4711</messageid><recipient>13800138000"
              b"</recipient></acceptreport></data></response>")

# The scan's own floor: every host of one /24 waits out the 10 ms probe.
SCAN_FLOOR_SECONDS = 254 * 0.010


class Settings:
    """How long each kind of measurement runs; --quick makes a smoke run."""

    def __init__(self, quick):
        self.quick = quick
        self.warmup = 1 if quick else 5
        self.rounds = 1 if quick else 3          # hyperfine calls, alternated
        self.runs = 3 if quick else 20           # per command and round
        self.memory_runs = 1 if quick else 9
        self.scan_runs = 1 if quick else 10
        self.long_reply_runs = 1 if quick else 10    # about a second each
        self.scan_warmup = 0 if quick else 1
        self.bench_repetitions = 1 if quick else 9
        self.bench_min_time = 0.01 if quick else 0.5
        self.scaled_runs = 5                     # the 100,000-message read takes a second


class Skip(Exception):
    """A case that cannot run on this machine; the table says why."""


def read_messages(count):
    """A "/read" reply of count messages, their texts Chinese and percent-encoded."""
    return read_reply(*(message(number, sender="13800%d" % (100000 + number),
                                text="%E4%BD%A0%E5%A5%BD%2C%20message%20" + str(number),
                                gateway="modem%d" % (1 + number % 4))
                        for number in range(1, count + 1)))


def run(command, **kw):
    return subprocess.run(command, check=True, **kw)


def url_of(server, request_line):
    return "http://%s:%d%s" % (server.host, server.port, request_line.split(" ")[1])


def sample_times(json_path):
    """The wall time of every run in seconds, keyed by the command's name."""
    with open(json_path) as handle:
        results = json.load(handle)["results"]
    return {result["command"]: result["times"] for result in results}


def hyperfine(commands, workdir, runs, warmup, rounds=1, prefix=(), output="null"):
    """Median seconds per named command. The commands run in several rounds
    so that a slow spell of the machine falls on all of them alike. output
    is where hyperfine sends their standard output ("null" or "pipe")."""
    times = {name: [] for name in commands}
    for round_number in range(rounds):
        export = os.path.join(workdir, "hyperfine-%d.json" % round_number)
        command = list(prefix) + [
            "hyperfine", "-N", "--style", "none", "--output", output,
            "--warmup", str(warmup), "--runs", str(runs), "--export-json", export]
        for name, argv in commands.items():
            command += ["--command-name", name, " ".join(shlex.quote(a) for a in argv)]
        result = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        if result.returncode != 0:
            raise SystemExit("hyperfine failed: %s\n%s" % (
                " ".join(command), result.stderr.decode("utf-8", "replace")))
        for name, samples in sample_times(export).items():
            times[name] += samples
    return {name: statistics.median(samples) for name, samples in times.items()}


def peak_memory_kib(argv, runs):
    """Median of "Maximum resident set size" over several runs."""
    peaks = []
    with tempfile.NamedTemporaryFile("r") as report:
        for _ in range(runs):
            run(["/usr/bin/time", "-v", "-o", report.name] + argv, stdin=subprocess.DEVNULL,
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            report.seek(0)
            match = re.search(r"Maximum resident set size \(kbytes\): (\d+)", report.read())
            peaks.append(int(match.group(1)))
    return statistics.median(peaks)


def instructions(argv):
    """The instructions the whole process runs (callgrind's total), standard
    error to /dev/null."""
    with tempfile.TemporaryDirectory() as scratch:
        log = os.path.join(scratch, "log")
        run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + os.path.join(scratch, "out"),
             "--log-file=" + log] + argv, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        with open(log) as handle:
            return int(re.search(r"Collected : (\d+)", handle.read()).group(1))


def on_stderr(argv, where):
    """argv with its standard error to where ("/dev/null", a file, or "pipe":
    the pipe hyperfine reads), through a shell that execs it."""
    target = "&1" if where == "pipe" else shlex.quote(where)
    return ["sh", "-c", "exec %s 2>%s" % (" ".join(shlex.quote(a) for a in argv), target)]


def check_run(argv, stream, text, count=1):
    """Runs argv once, so that nothing is timed that does not work: exit
    status 0 and text count times on stream ("stdout" or "stderr")."""
    result = subprocess.run(argv, stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
    found = getattr(result, stream).count(text.encode("utf-8"))
    if result.returncode != 0 or found != count:
        raise SystemExit("benchmark set-up failed: %s\nexit %d, %r found %d times on %s, "
                         "not %d\nstdout tail: %r\nstderr tail: %r" % (
                             " ".join(argv), result.returncode, text, found, stream, count,
                             result.stdout[-300:], result.stderr[-300:]))


class Table:
    def __init__(self):
        self.rows = []

    def add(self, case, measured, compared, ratio, target, met):
        self.rows.append((case, measured, compared, ratio, target, met))

    def skip(self, case, target, reason):
        self.rows.append((case, "skipped", reason, "", target, "-"))

    def markdown(self):
        head = ("case", "tavrin", "compared with", "ratio", "target", "met")
        lines = ["| " + " | ".join(head) + " |", "|" + "---|" * len(head)]
        lines += ["| " + " | ".join(row) + " |" for row in self.rows]
        return "\n".join(lines)


def verdict(ok):
    return "yes" if ok else "**no**"


def ms(seconds):
    return "%.1f ms" % (seconds * 1000)


def send_cases(paths, settings, workdir, table):
    with StandIn.on_free_address(ADDRESS_PREFIX, port=8060,
                                 routes={"/send": Reply(body=SEND_REPLY)}) as server:
        send = [paths.tavrin, "-h", server.host, "-m", PASSWORD, RECIPIENTS, TEXT]
        check_run(send, "stdout", "<statuscode>0</statuscode>")
        send_url = url_of(server, server.requests[-1])
        if "/send?" not in send_url:
            raise SystemExit("unexpected requests: %r" % server.requests)

        curl = ["curl", "-s", "-o", "/dev/null"]
        sends = hyperfine({"tavrin": send, "floor": [paths.floor, send_url],
                           "curl": curl + [send_url]}, workdir, settings.runs,
                          settings.warmup, settings.rounds)
        ratio = sends["tavrin"] / sends["floor"]
        table.add("send (recipients, text, -m, -h)", ms(sends["tavrin"]),
                  "Qt floor " + ms(sends["floor"]), "%.2f" % ratio, "≤ 1.10", verdict(ratio <= 1.10))
        table.add("send, against curl", ms(sends["tavrin"]), "curl -s " + ms(sends["curl"]),
                  "%.2f" % (sends["tavrin"] / sends["curl"]), "report", "-")


def read_server(count):
    routes = {"/": Reply(body=root_page()), "/read": Reply(body=read_messages(count))}
    return StandIn.on_free_address(ADDRESS_PREFIX, port=8060, routes=routes)


def read_command(paths, server, program=None):
    return [program or paths.tavrin, "-h", server.host, "-m", PASSWORD, "sms", "read"]


def read_cases(paths, settings, workdir, table):
    """The read of READ_MESSAGES messages: against the build of an earlier
    commit (instructions, and time with standard error to /dev/null, a file
    and a pipe), against the debug channel's own floor, against curl; its
    peak memory. Returns its median time, standard error to /dev/null."""
    with read_server(READ_MESSAGES) as server:
        read = read_command(paths, server)
        check_run(read, "stderr", "短信编号:", count=READ_MESSAGES)
        read_url = url_of(server, server.requests[-1])
        if "/read?" not in read_url:
            raise SystemExit("unexpected requests: %r" % server.requests)
        # The floor prints the very lines the read prints.
        lines = os.path.join(workdir, "read-lines")
        with open(lines, "wb") as handle:
            run(read, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=handle)
        floor = [paths.debug_floor, lines]
        curl = ["curl", "-s", "-o", "/dev/null", read_url]
        case = "read of %d messages" % READ_MESSAGES
        baseline_rows(paths, settings, workdir, table, server, case)

        reads = hyperfine({"tavrin": on_stderr(read, "/dev/null"),
                           "floor": on_stderr(floor, "/dev/null"), "curl": curl},
                          workdir, settings.runs, settings.warmup, settings.rounds)
        ratio = reads["tavrin"] / reads["floor"]
        table.add(case + ", against the same lines through the debug channel alone",
                  ms(reads["tavrin"]), "the floor " + ms(reads["floor"]), "%.2f" % ratio, "≤ 1.3",
                  verdict(ratio <= 1.3))
        table.add(case + ", against curl", ms(reads["tavrin"]), "curl -s " + ms(reads["curl"]),
                  "%.2f" % (reads["tavrin"] / reads["curl"]), "report", "-")

        kib = {name: peak_memory_kib(argv, settings.memory_runs)
               for name, argv in (("tavrin", read), ("curl", curl))}
        ratio = kib["tavrin"] / kib["curl"]
        table.add("peak memory of that read", "%.1f MiB" % (kib["tavrin"] / 1024),
                  "curl %.1f MiB" % (kib["curl"] / 1024), "%.2f" % ratio, "≤ 2", verdict(ratio <= 2))
    return reads["tavrin"]


def baseline_rows(paths, settings, workdir, table, server, case):
    """The read against the build of the earlier commit: its instructions,
    and its time with standard error to /dev/null, to a file and to a pipe."""
    against = "the build of %s" % paths.baseline_name
    if paths.baseline is None or settings.quick:
        reason = "not in a quick run" if settings.quick else "no build of an earlier commit"
        table.skip(case + ", instructions (callgrind)", "≤ 0.5", reason)
        for where in ("/dev/null", "a file", "a pipe"):
            table.skip("%s, stderr to %s, against an earlier build" % (case, where), "≤ 0.75", reason)
        return
    read, base = read_command(paths, server), read_command(paths, server, paths.baseline)
    counts = {name: instructions(argv) for name, argv in (("tavrin", read), ("base", base))}
    ratio = counts["tavrin"] / counts["base"]
    table.add(case + ", instructions (callgrind)", "%.0f M" % (counts["tavrin"] / 1e6),
              "%s %.0f M" % (against, counts["base"] / 1e6), "%.2f" % ratio, "≤ 0.5", verdict(ratio <= 0.5))
    for where, target, output in (("/dev/null", "/dev/null", "null"),
                                  ("a file", os.path.join(workdir, "read-stderr"), "null"),
                                  ("a pipe", "pipe", "pipe")):
        times = hyperfine({"tavrin": on_stderr(read, target), "base": on_stderr(base, target)},
                          workdir, settings.runs, settings.warmup, settings.rounds, output=output)
        ratio = times["tavrin"] / times["base"]
        table.add("%s, stderr to %s" % (case, where), ms(times["tavrin"]),
                  "%s %s" % (against, ms(times["base"])), "%.2f" % ratio, "≤ 0.75", verdict(ratio <= 0.75))


def scaled_read_cases(paths, settings, workdir, table, ten_thousand):
    """The smaller and the larger read: time against the earlier build, the
    growth from READ_MESSAGES, and the larger read's peak memory against
    the Qt floor's GET of the same URL."""
    if settings.quick:
        for count in SCALED_READS:
            table.skip("read of %d messages" % count, "report", "not in a quick run")
        return
    for count in SCALED_READS:
        with read_server(count) as server:
            read = read_command(paths, server)
            check_run(read, "stderr", "短信编号:", count=count)
            commands = {"tavrin": on_stderr(read, "/dev/null")}
            if paths.baseline is not None:
                commands["base"] = on_stderr(read_command(paths, server, paths.baseline), "/dev/null")
            times = hyperfine(commands, workdir, settings.scaled_runs, 1, settings.rounds)
            case = "read of %d messages, stderr to /dev/null" % count
            if "base" in times:
                table.add(case, ms(times["tavrin"]),
                          "the build of %s %s" % (paths.baseline_name, ms(times["base"])),
                          "%.2f" % (times["tavrin"] / times["base"]), "report", "-")
            growth = times["tavrin"] / ten_thousand
            scale = count / READ_MESSAGES
            # Linear: the time grows no faster than the messages do.
            table.add("%s, against the read of %d" % (case, READ_MESSAGES), ms(times["tavrin"]),
                      "%d messages %s" % (READ_MESSAGES, ms(ten_thousand)), "%.2f" % growth,
                      "≤ %g (linear)" % scale if scale > 1 else "report",
                      verdict(growth <= scale) if scale > 1 else "-")
            if count == max(SCALED_READS):
                url = url_of(server, server.requests[-1])
                kib = {name: peak_memory_kib(argv, settings.memory_runs)
                       for name, argv in (("tavrin", read), ("floor", [paths.floor, url]))}
                ratio = kib["tavrin"] / kib["floor"]
                size = len(read_messages(count)) / 1e6
                table.add("peak memory of that read (%.1f MB reply)" % size,
                          "%.1f MiB" % (kib["tavrin"] / 1024),
                          "Qt's GET of the same URL %.1f MiB" % (kib["floor"] / 1024), "%.2f" % ratio,
                          "≤ 1.2", verdict(ratio <= 1.2))


def long_reply_case(paths, settings, workdir, table):
    with StandIn.on_free_address(ADDRESS_PREFIX, port=8060,
                                 routes={"/send": Reply(body=LONG_REPLY)}) as server:
        send = [paths.tavrin, "-h", server.host, "-m", PASSWORD, RECIPIENTS, TEXT]
        check_run(send, "stdout", "<a/>\n", count=LONG_REPLY_BYTES // 4 - 1)
        send_url = url_of(server, server.requests[-1])
        times = hyperfine({"tavrin": send, "floor": [paths.floor, send_url]}, workdir,
                          settings.long_reply_runs, min(settings.warmup, 1))
    ratio = times["tavrin"] / times["floor"]
    table.add("send of a 60 MB reply of short tags, stdout to /dev/null", ms(times["tavrin"]),
              "Qt floor " + ms(times["floor"]), "%.2f" % ratio, "≤ 2", verdict(ratio <= 2))


def scanner_cases(paths, settings, workdir, table):
    output = os.path.join(workdir, "scanners.json")
    run([paths.scanners, "--benchmark_format=json", "--benchmark_out=" + output,
         "--benchmark_out_format=json",
         "--benchmark_repetitions=%d" % settings.bench_repetitions,
         "--benchmark_report_aggregates_only=true",
         "--benchmark_min_time=%g" % settings.bench_min_time], stdout=subprocess.DEVNULL)
    with open(output) as handle:
        entries = json.load(handle)["benchmarks"]
    medians = {}
    for entry in entries:
        if entry.get("error_occurred"):
            raise SystemExit("%s: %s" % (entry["run_name"], entry.get("error_message")))
        if entry.get("aggregate_name", "median") == "median":
            medians[entry["run_name"]] = entry

    def throughput(name):
        return medians[name]["bytes_per_second"] / 1e6

    rate = throughput("BM_ScanReadReply")
    table.add("scanReadReply, 10 MB reply, no printing", "%.0f MB/s" % rate, "", "",
              "≥ 300 MB/s", verdict(rate >= 300))
    normal = medians["BM_ScanReadReply"]["real_time"]
    incomplete = medians["BM_ScanReadReplyIncomplete"]["real_time"]
    unit = medians["BM_ScanReadReply"]["time_unit"]
    ratio = incomplete / normal
    table.add("scanReadReply, 10 MB of records that never complete",
              "%.1f %s" % (incomplete, unit), "normal reply %.1f %s" % (normal, unit),
              "%.2f" % ratio, "≤ 2", verdict(ratio <= 2))
    rate = throughput("BM_ScanStatusPage")
    table.add("scanStatusPage, 1 MB page, shown for a terminal", "%.0f MB/s" % rate, "", "",
              "≥ 300 MB/s", verdict(rate >= 300))
    for name, destination in (("BM_PrintSendReply", "a file or pipe"),
                              ("BM_PrintSendReplyTerminal", "a terminal")):
        rate = throughput(name)
        table.add("printSendReply, 10 MB of short tags, for %s" % destination,
                  "%.0f MB/s" % rate, "", "", "≥ 300 MB/s", verdict(rate >= 300))


def scan_namespace(namespaces):
    """The scanning side of a segment of our own (namespaces.py): loopback
    and 192.0.2.1/24, and on the other end of its veth pair a namespace with
    no address, so that nobody answers for the rest of the segment and
    nothing reaches the machine's own network."""
    reason = why_no_namespaces()
    if reason:
        raise Skip(reason)
    try:
        return namespaces.segment("bench")[0]
    except (OSError, subprocess.SubprocessError):
        raise Skip("could not make the network namespace")


def scan_cases(paths, settings, workdir, table):
    silent_case = "scan of one silent /24"
    refusing_case = "scan of one /24 where every host refuses"
    try:
        with Namespaces() as namespaces:
            scanner = scan_namespace(namespaces)
            if not settings.quick:
                seconds = scan_time(paths, scanner, settings, workdir)
                ratio = seconds / SCAN_FLOOR_SECONDS
                table.add(silent_case, "%.3f s" % seconds, "254 × 10 ms = 2.540 s",
                          "%.3f" % ratio, "≤ 1.05", verdict(ratio <= 1.05))
            else:
                table.skip(silent_case, "≤ 1.05", "not in a quick run")
            # Every address of the segment is now local: with nothing
            # listening, the kernel answers each connection with a reset.
            scanner.ip("route", "add", "local", SEGMENT + "0/24", "dev", "lo")
            seconds = scan_time(paths, scanner, settings, workdir)
            table.add(refusing_case, "%.3f s" % seconds, "", "", "≤ 0.3 s",
                      verdict(seconds <= 0.3))
    except Skip as reason:
        if not settings.quick:
            table.skip(silent_case, "≤ 1.05", str(reason))
        table.skip(refusing_case, "≤ 0.3 s", str(reason))


def scan_time(paths, scanner, settings, workdir):
    """Median seconds of the scan in scanner, once a run has shown that it
    works there; refuses unless scanner holds only what was made in it."""
    try:
        scanner.refuse_unless_isolated()
    except RuntimeError as refusal:
        raise SystemExit(str(refusal))
    prefix = scanner.exec_prefix()
    check_run(prefix + [paths.tavrin], "stderr", "扫描完成")
    return hyperfine({"scan": [paths.tavrin]}, workdir, settings.scan_runs, settings.scan_warmup,
                     prefix=prefix)["scan"]


class Paths:
    def __init__(self, build_dir, baseline, baseline_name):
        self.tavrin = os.path.join(build_dir, "tavrin")
        self.floor = os.path.join(build_dir, "bench", "tavrin_floor")
        self.debug_floor = os.path.join(build_dir, "bench", "tavrin_debug_floor")
        self.scanners = os.path.join(build_dir, "bench", "tavrin_scanners_bench")
        self.baseline = os.path.abspath(baseline) if baseline else None
        self.baseline_name = baseline_name
        for path in (self.tavrin, self.floor, self.debug_floor, self.scanners, self.baseline):
            if path is not None and not os.access(path, os.X_OK):
                raise SystemExit("not built: " + path)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--quick", action="store_true", help="a single fast smoke run")
    parser.add_argument("--baseline", help="the program of an earlier commit's build")
    parser.add_argument("--baseline-name", default="an earlier commit",
                        help="what the table calls that build (its commit)")
    arguments = parser.parse_args(argv)
    # A stop by SIGTERM still removes the namespace and stops the stand-in.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))

    paths = Paths(os.path.abspath(arguments.build_dir), arguments.baseline, arguments.baseline_name)
    settings = Settings(arguments.quick)
    table = Table()
    os.environ["LC_ALL"] = "C.UTF-8"
    with tempfile.TemporaryDirectory(prefix="tavrin-bench-") as workdir:
        send_cases(paths, settings, workdir, table)
        ten_thousand = read_cases(paths, settings, workdir, table)
        scaled_read_cases(paths, settings, workdir, table, ten_thousand)
        long_reply_case(paths, settings, workdir, table)
        scanner_cases(paths, settings, workdir, table)
        scan_cases(paths, settings, workdir, table)

    stamp = datetime.datetime.now().astimezone().strftime("%Y-%m-%d %H:%M %Z")
    print("%s, %d cores (nproc), %s" % (
        stamp, len(os.sched_getaffinity(0)),
        "quick smoke run: too few runs for the verdicts to mean much" if settings.quick else
        "whole-process medians of %d runs per command, %d per scan"
        % (settings.rounds * settings.runs, settings.scan_runs)))
    print()
    print(table.markdown())
    return 0


if __name__ == "__main__":
    sys.exit(main())
