"""Runs the built tavrin as a user would and compares exact bytes.

TAVRIN in the environment names the binary.  CTest also passes what runs it
(TAVRIN_EMULATOR, empty for a native run) and the build settings that change
its output (TAVRIN_ANSI_COLOR, TAVRIN_DEFAULT_PASSWORD_HEX); run by hand,
they are read from the CMakeCache.txt beside the binary.  Importing this
module makes the stand-in gateway (tests/gateway/gateway.py) importable as
`gateway`; its Reply and StandIn are also available from here.
"""

import collections
import os
import pty
import socket
import subprocess
import sys
import tempfile
import threading
import tty
import unittest
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gateway"))

from gateway import Reply, StandIn  # noqa: E402  (found through the path above)

__all__ = ["ADDRESS_NOT_FOUND", "BANNER", "COLOUR", "CONNECTION_REFUSED", "COUNT_INVALID",
           "DEFAULT_PASSWORD", "DEFAULT_PASSWORD_QUERY", "EMULATOR", "GREEN", "INCORRECT_PARAMETERS",
           "INVALID_ADDRESS", "INVALID_OPTION", "INVALID_PASSWORD", "INVALID_PORT", "NO_MESSAGES",
           "PROBE_FAILED", "PROGRAM", "READ_GATEWAY_INVALID", "READ_INCORRECT_PARAMETERS",
           "RECIPIENTS_EMPTY", "RECIPIENTS_INVALID", "RED", "RESET", "Reply", "Result",
           "SEND_GATEWAY_INVALID", "SERVER_NOT_FOUND", "StandIn", "TavrinTestCase", "UNSET",
           "command_line", "invalid_option", "missing_argument", "pair", "run_environment",
           "run_on_terminal", "run_tavrin", "send_printed", "unused_port"]

PROGRAM = os.fsencode(os.environ.get("TAVRIN", "tavrin"))


def _cached_settings():
    """The build's settings from the CMakeCache.txt beside PROGRAM."""
    path = os.path.join(os.path.dirname(os.path.abspath(PROGRAM)), b"CMakeCache.txt")
    cache = {}
    with open(path, "rb") as file:
        for line in file.read().split(b"\n"):
            name, colon, rest = line.partition(b":")
            if colon and not line.startswith((b"#", b"//")) and b"=" in rest:
                cache[name.decode()] = rest.partition(b"=")[2]
    colour = cache["TAVRIN_ANSI_COLOR"].upper() in (b"ON", b"1", b"TRUE", b"YES", b"Y")
    return colour, cache["TAVRIN_DEFAULT_PASSWORD"], cache.get("TAVRIN_TEST_RUNNER", b"").decode()


if "TAVRIN_ANSI_COLOR" in os.environ:
    COLOUR = os.environ["TAVRIN_ANSI_COLOR"] == "1"
    DEFAULT_PASSWORD = bytes.fromhex(os.environ["TAVRIN_DEFAULT_PASSWORD_HEX"])
    EMULATOR = os.environ.get("TAVRIN_EMULATOR", "")
else:
    COLOUR, DEFAULT_PASSWORD, EMULATOR = _cached_settings()

# The password sent when no -m is given, as the request's query carries it.
DEFAULT_PASSWORD_QUERY = urllib.parse.quote(DEFAULT_PASSWORD, safe="")

# The colour escapes as this build writes them: empty when the colour is off.
GREEN, RED, RESET = ("\033[32m", "\033[31m", "\033[0m") if COLOUR else ("", "", "")

# Standard error of every run starts with this.  Its second line is one
# message of three items (green, the notice with its own line feed, reset)
# where the colour is on, else of the notice alone.
_NOTICE = (" " * 17 + "--------    Copyright (C) Varnel. All rights reserved. "
           + "http://www.varnel.example    ---------\n")
BANNER = (" " * 30 + "Varnel软件中间件测试工具V1.53\n"
          + (GREEN + " " + _NOTICE + " " + RESET if COLOUR else _NOTICE) + "\n").encode()

# Settings that would change what getopt or Qt's message handler print.
UNSET = ("POSIXLY_CORRECT", "QT_LOGGING_RULES", "QT_MESSAGE_PATTERN",
         "QT_LOGGING_TO_CONSOLE", "QT_FORCE_STDERR_LOGGING")


def run_environment():
    """The environment tavrin runs in: this one without UNSET, in C.UTF-8."""
    env = {key: value for key, value in os.environ.items() if key not in UNSET}
    env["LC_ALL"] = "C.UTF-8"
    return env


# peak_kib: the largest resident size the run reached, where it was measured.
Result = collections.namedtuple("Result", "args returncode stdout stderr peak_kib", defaults=(None,))

# Runs a command as a child of its own and writes the child's largest resident
# size (KiB) to a file.  A process that execs the program straight from the
# test would report the test's own size instead: the kernel counts what the
# process had before the exec.  The child starts with SIGPIPE and SIGXFSZ at
# their defaults, as subprocess gives them, and a child that a signal ended
# ends the launcher by the same signal.
_MEASURING_LAUNCHER = """
import os, signal, sys
out, argv = sys.argv[1], sys.argv[2:]
for number in (signal.SIGPIPE, signal.SIGXFSZ):
    signal.signal(number, signal.SIG_DFL)
child = os.fork()
if child == 0:
    try:
        os.execvp(argv[0], argv)
    finally:
        os._exit(127)
_, status, usage = os.wait4(child, 0)
with open(out, "w") as file:
    file.write(str(usage.ru_maxrss))
code = os.waitstatus_to_exitcode(status)
if code < 0:
    os.kill(os.getpid(), -code)
sys.exit(code)
"""


def command_line(args):
    """The argument list that runs PROGRAM with args (str or bytes each) as
    argv[1:]: through the build's emulator, if any, with argv[0] kept as
    PROGRAM, so that the program prints the same bytes either way."""
    argv = [PROGRAM] + [os.fsencode(arg) for arg in args]
    if EMULATOR:
        return [os.fsencode(EMULATOR), b"-0", PROGRAM] + argv
    return argv


def run_tavrin(args, stdin=b"", timeout=60, closed=(), stdout=subprocess.PIPE,
               stderr=subprocess.PIPE, prefix=(), measure=False, environment=None):
    """Runs PROGRAM with args (str or bytes each) as argv[1:].

    closed names descriptors among 0, 1 and 2 that the program starts with
    closed.  stdout and stderr are as for subprocess.run (a descriptor, for
    instance); where they are not pipes, the Result holds None for them.
    prefix is a command that runs the program, such as ip netns exec NAME.
    measure sets the Result's peak_kib (not with closed descriptors, which
    the measuring would take).  environment holds variables set for the run
    on top of run_environment()'s."""
    argv = [os.fsencode(word) for word in prefix]
    with tempfile.NamedTemporaryFile() as peak:
        if measure:
            argv += [os.fsencode(sys.executable), b"-c", _MEASURING_LAUNCHER.encode(),
                     os.fsencode(peak.name)]
        argv += command_line(args)
        if closed:
            argv = _with_closed_descriptors(closed) + argv
        completed = subprocess.run(argv, input=stdin, stdout=stdout, stderr=stderr,
                                   env=dict(run_environment(), **(environment or {})),
                                   timeout=timeout)
        peak_kib = int(peak.read() or 0) if measure else None
    return Result(list(args), completed.returncode, completed.stdout, completed.stderr, peak_kib)


def _with_closed_descriptors(descriptors):
    """A command prefix that closes descriptors before it starts the rest."""
    closing = " ".join("%d<&-" % descriptor for descriptor in sorted(descriptors))
    return [b"/bin/sh", b"-c", b'exec "$@" ' + closing.encode(), b"sh"]


def run_on_terminal(args, channel, timeout=60, run=run_tavrin, **kw):
    """run (run_tavrin or a wrapper of it) with descriptor channel (1 or 2)
    on a pseudo-terminal in raw mode, so that no line feed becomes a carriage
    return and a line feed; the Result holds the bytes the terminal received
    in its place."""
    name = {1: "stdout", 2: "stderr"}[channel]
    master, slave = pty.openpty()
    received = []
    reader = threading.Thread(target=_drain, args=(master, received), daemon=True)
    try:
        tty.setraw(slave)
        reader.start()
        try:
            result = run(args, timeout=timeout, **{name: slave}, **kw)
        finally:
            os.close(slave)
            slave = None
            reader.join(timeout)
    finally:
        if slave is not None:
            os.close(slave)
        os.close(master)
    return result._replace(**{name: b"".join(received)})


def _drain(master, received):
    # Reading the master ends with EIO once no process holds the slave open.
    while True:
        try:
            chunk = os.read(master, 65536)
        except OSError:
            return
        if not chunk:
            return
        received.append(chunk)


def unused_port(host):
    """A port on host where nothing listens (bound once, then released)."""
    with socket.socket() as probe:
        probe.bind((host, 0))
        return probe.getsockname()[1]


def pair(chinese, english):
    """(stderr part, stdout) of a failure report of this message pair."""
    return (chinese + "\n").encode(), (english + "\n").encode()


INCORRECT_PARAMETERS = pair(
    "输入参数不正确，请输入\"Tavrin help\"查看帮助信息。",
    "Incorrect input parameters,Please enter \"Tavrin.exe help\"  to view the input information.")
CONNECTION_REFUSED = pair("拒绝连接", "Connection refused")

# The message pairs, as the tests expect them: (standard error part, standard output).
# A rejected option prints both of its lines on standard error.
INVALID_OPTION = ("无此可选项，请输入Tavrin help查阅帮助信息\n"
                  "Without this option, please enter Tavrin help to consult the help manual.\n"
                  ).encode()
INVALID_PORT = pair("端口号不合法，请重新输入。", "The port number is illegal, please re-enter.")
INVALID_ADDRESS = pair("ip地址不合法，请重新输入。", "The ip address is illegal, please re-enter.")
ADDRESS_NOT_FOUND = pair("找不到对应的ip地址，请重新输入。",
                         "The corresponding ip address cannot be found, please re-enter.")
SEND_GATEWAY_INVALID = pair("Gateway_ID不合法，请重新输入。", "Gateway_ID is illegal, please re-enter")
RECIPIENTS_EMPTY = pair("手机号为空，请重新输入。", "recipient is NULL,Please re-enter the number")
RECIPIENTS_INVALID = pair("手机号不合法，请重新输入。",
                          "The mobile phone number is illegal, please re-enter")
READ_INCORRECT_PARAMETERS = pair(
    "输入参数不正确，请输入\"Tavrin1.5-linux.AppImage help\"查看帮助信息。",
    "Incorrect input parameters,Please enter \"Tavrin.exe help\"  to view the input information.")
READ_GATEWAY_INVALID = pair("Gateway_ID输入错误,请重新输入。", "Gateway_ID Input error, please re-enter.")
COUNT_INVALID = pair("读取短信数量仅由0~9的数字组成,请重新输入。",
                     "The number of sms read only consists of numbers from 0~9,please re-enter.")
PROBE_FAILED = pair("找不到对应的ip或端口，请重新输入。",
                    "The corresponding ip address or port cannot be found, please re-enter.")
SERVER_NOT_FOUND = pair("找不到对应的ip端口，请重新输入。",
                        "The corresponding ip address or port cannot be found, please re-enter.")
INVALID_PASSWORD = pair("使用的是无效密码。", "Invalid password.")
NO_MESSAGES = pair("此modem暂无短信。", "No text messages for this modem.")


def send_printed(body):
    """A send reply as tavrin prints it: a line end after every "><" pair
    whose "<" is not the body's last byte."""
    return body[:-1].replace(b"><", b">\n<") + body[-1:]


# getopt's own diagnostics, which stand before INVALID_OPTION.
def invalid_option(letter):
    return PROGRAM + b": invalid option -- '" + letter + b"'\n"


def missing_argument(letter):
    return PROGRAM + b": option requires an argument -- '" + letter + b"'\n"


def _first_difference(expected, actual):
    """Where two byte strings part, or nothing for other values."""
    if not isinstance(expected, bytes) or not isinstance(actual, bytes):
        return ""
    same = 0
    while same < min(len(expected), len(actual)) and expected[same] == actual[same]:
        same += 1
    return ", first difference at byte %d" % same


def _compared(name, expected, actual):
    """The lines of a failure report for one value: both sides in full, escaped."""
    if expected is None:
        return ["%s (not compared)" % name, "    actual   %r" % (actual,)]
    verdict = "as expected" if actual == expected else "DIFFERS" + _first_difference(expected, actual)
    return ["%s (%s)" % (name, verdict), "    expected %r" % (expected,), "    actual   %r" % (actual,)]


class TavrinTestCase(unittest.TestCase):
    maxDiff = None

    def assertRun(self, result, *, stdout, stderr, returncode, gateway=None, requests=None):
        """Compares each of stdout, stderr and returncode that is not None,
        and, given requests, the request lines the gateway saw.  A failure
        shows the arguments, all three expected and actual in full (escaped)
        and every request the stand-in saw, as a matching stream is often the
        clue to a differing one."""
        compared = [("stdout", stdout, result.stdout), ("stderr", stderr, result.stderr),
                    ("returncode", returncode, result.returncode)]
        if requests is not None:
            compared.append(("requests", requests, gateway.requests))
        if all(expected is None or actual == expected for _, expected, actual in compared):
            return
        lines = ["tavrin %r" % (result.args,)]
        for name, expected, actual in compared:
            lines += _compared(name, expected, actual)
        if gateway is not None:
            lines.append("the stand-in at %s:%d saw %d request(s)%s" % (
                gateway.host, gateway.port, len(gateway.requests), ":" if gateway.requests else ""))
            lines += ["    %r" % (request,) for request in gateway.requests]
        self.fail("\n".join(lines))
