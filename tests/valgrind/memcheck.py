#!/usr/bin/env python3
"""Runs tavrin under valgrind memcheck: the help, a send, a read and a read
that the reply rejects, against the demo gateway of the test suite.  Each run
must give its usual output and exit status, with no memcheck error and
nothing definitely lost, without any suppression.

    tests/valgrind/memcheck.py [TAVRIN]

TAVRIN (argument or environment variable) names the binary; it must be a
build without AddressSanitizer.  The stand-in listens on a free port of
127.0.0.1 and the runs reach it with -p: an -h address is probed within
10 ms before anything else, which memcheck's slowdown does not allow.
"""

import glob
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
sys.path.insert(0, os.path.join(HERE, "..", "gateway"))

# The harness reads the build's settings (banner colour, default password)
# beside the program it is given.
if len(sys.argv) > 1:
    os.environ["TAVRIN"] = sys.argv[1]

import demo  # noqa: E402
from harness import (BANNER, DEFAULT_PASSWORD, INVALID_PASSWORD, PROBE_FAILED,  # noqa: E402
                     run_environment, send_printed)
from replies import printed  # noqa: E402

# The demo gateway compares the password as text, as parse_target decodes it.
PASSWORD = DEFAULT_PASSWORD.decode("utf-8", "surrogateescape")

RUN_TIMEOUT = 300
VALGRIND_ERROR = 99
# The read path probes its server within 10 ms; under memcheck a busy machine
# can miss that, which says nothing about memory. Such runs are tried again.
PROBE_RETRIES = 3


def cases(port):
    send_reply = demo.routes(PASSWORD)["/send"]("/send", {"password": PASSWORD,
                                                  "recipient": "555,666", "text": "hello"}, "")
    return [
        ("help", ["help"], 0, b"", None),
        ("send", ["-p", port, "555,666", "hello"], 0, send_printed(send_reply.body), BANNER),
        ("read", ["-p", port, "sms", "read"], 0, b"",
         BANNER + b"".join(printed(**fields) for fields in demo.MESSAGES)),
        ("rejected read", ["-p", port, "-m", "wrong", "sms", "read"], 255, INVALID_PASSWORD[1],
         BANNER + INVALID_PASSWORD[0]),
    ]


def memcheck(program, args, logs):
    argv = ["valgrind", "--tool=memcheck", "--leak-check=full", "--errors-for-leak-kinds=definite",
            "--error-exitcode=%d" % VALGRIND_ERROR, "--num-callers=40",
            "--log-file=" + os.path.join(logs, "memcheck.%p.log"), program] + args
    env = run_environment()
    for _ in range(PROBE_RETRIES):
        for old in glob.glob(os.path.join(logs, "*.log")):
            os.remove(old)
        completed = subprocess.run(argv, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, env=env, timeout=RUN_TIMEOUT)
        if completed.stdout != PROBE_FAILED[1]:
            break
    log = "".join(open(path, errors="replace").read() for path in glob.glob(os.path.join(logs, "*.log")))
    return completed, log


def check(name, completed, log, returncode, stdout, stderr):
    problems = []
    if completed.returncode == VALGRIND_ERROR:
        problems.append("memcheck found errors")
    elif completed.returncode != returncode:
        problems.append("exit status %d, expected %d" % (completed.returncode, returncode))
    if "ERROR SUMMARY: 0 errors" not in log:
        problems.append("the memcheck log has no clean error summary")
    if "definitely lost:" in log and "definitely lost: 0 bytes" not in log:
        problems.append("memory definitely lost")
    if completed.stdout != stdout:
        problems.append("stdout %r, expected %r" % (completed.stdout[:400], stdout[:400]))
    if stderr is not None and completed.stderr != stderr:
        problems.append("stderr %r, expected %r" % (completed.stderr[:400], stderr[:400]))
    summary = [line for line in log.splitlines() if "ERROR SUMMARY" in line or "lost:" in line]
    print("%-14s %s  %s" % (name, "ok" if not problems else "FAILED",
                            " | ".join(s.split("== ", 1)[-1] for s in summary)))
    if problems:
        print("\n".join("    " + problem for problem in problems))
        print(log)
    return not problems


def main(argv):
    program = argv[1] if len(argv) > 1 else os.environ.get("TAVRIN")
    if not program:
        print(__doc__)
        return 2
    linked = subprocess.run(["ldd", program], stdout=subprocess.PIPE, text=True).stdout
    if "libasan" in linked:
        print("memcheck.py: %s is built with AddressSanitizer; give the normal build" % program)
        return 2
    server = demo.make_server(host="127.0.0.1", port=0, password=PASSWORD)
    server.start()
    passed = True
    try:
        with tempfile.TemporaryDirectory() as logs:
            for name, args, returncode, stdout, stderr in cases(str(server.port)):
                completed, log = memcheck(program, args, logs)
                passed = check(name, completed, log, returncode, stdout, stderr) and passed
    finally:
        server.stop()
    print("memcheck: %s" % ("all runs clean" if passed else "FAILED"))
    return 0 if passed else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
