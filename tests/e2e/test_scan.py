"""The scan of the local networks and the key prompt after it, end to end.

The scan probes every host of the /24 of each local IPv4 address, so it runs
only inside network namespaces made for it (namespaces.py): a scanning
namespace that holds loopback and one veth end with 192.0.2.1/24, and a peer
namespace on the other end that holds the stand-in gateways.  Every run first
checks that it is inside its own namespace and refuses otherwise.  Needs root.
"""

import unittest

import harness
import test_help
from harness import BANNER, CONNECTION_REFUSED, GREEN, RED, RESET, TavrinTestCase
from namespaces import SEGMENT, Namespaces, PeerGateways, why_no_namespaces

RUN_TIMEOUT = 60
# A segment walk takes about 2.5 s of probes plus 3 s for the host that never
# answers, natively; under emulation on a busy machine several times that.
SEGMENT_RUN_TIMEOUT = 120

INDENT = " " * 18
SEGMENT_LINE = ("正在扫描ip段: " + SEGMENT + " ...\n").encode()
SCAN_FINISHED = "扫描完成\n".encode()
PROMPT = "按h键显示帮助信息,按其他键退出...\n".encode()

# How the modem lines show each state in this build; RESET ends every state.
TRANSLATED = {"Started": GREEN + "已启动", "Stopped": RED + "已停止",
              "Starting": "正在启动中", "Restarting": "重启中"}


def modem_line(name, state, after=""):
    """One line of the modem list: a known state translated, any other as it
    is; after is what follows the state in its cell."""
    return "%s%s %s%s%s\n" % (INDENT, name, TRANSLATED.get(state, state), after, RESET)


def peer_replies():
    """What each stand-in host of the peer namespace answers on "/"."""
    from gateway import Reply
    from pages import root_page
    return {
        5: Reply(body=root_page(modems=[("modem1", "Started"), ("newmodem2", "Stopped")], queue="3")),
        42: Reply(body=root_page(modems=[], queue=None)),
        77: Reply(body=root_page(marker=False)),
        99: Reply(never=True),
        130: Reply(body=root_page(modems=[("modem3", "Starting"), ("newmodem4", "Restarting")],
                                  queue="0")),
        200: Reply(status=404, body=root_page()),
    }


# In host order; 1 is the scanner itself, where nothing listens.  "端口"
# stands in one column for one-, two- and three-digit host numbers; the
# modem lines are one message, which ends in a line of its own.
SEGMENT_STDERR = (
    SEGMENT_LINE
    + "ip: 192.0.2.5   端口:8060已启动  队列：3\n".encode()
    + (modem_line("modem1", "Started") + modem_line("newmodem2", "Stopped") + "\n").encode()
    + "ip: 192.0.2.42  端口:8060已启动  \n".encode()
    + CONNECTION_REFUSED[0]  # 99: gave no answer within the fetch's bound
    + "ip: 192.0.2.130 端口:8060已启动  队列：0\n".encode()
    + (modem_line("modem3", "Starting") + modem_line("newmodem4", "Restarting") + "\n").encode()
    + CONNECTION_REFUSED[0]  # 200: HTTP 404, marker or not
    + SCAN_FINISHED
)
# The blank line of 42, which lists no modem, then the English twins of 99 and 200.
SEGMENT_STDOUT = b"\n" + CONNECTION_REFUSED[1] + CONNECTION_REFUSED[1]
PROMPT_BLANK_LINE = b"\n"


def run_in_namespace(namespace, args=(), stdin=b"", timeout=RUN_TIMEOUT, **kw):
    """harness.run_tavrin (kw as there) inside namespace, once it proves to
    be one of ours with exactly what was made in it."""
    namespace.refuse_unless_isolated()
    return harness.run_tavrin(args, stdin=stdin, timeout=timeout, prefix=namespace.exec_prefix(),
                              **kw)


@unittest.skipIf(why_no_namespaces(), why_no_namespaces())
class LoopbackOnlyTest(TavrinTestCase):
    """A host whose only IPv4 address is 127.0.0.1 has no network to walk."""

    @classmethod
    def setUpClass(cls):
        namespaces = Namespaces()
        cls.addClassCleanup(namespaces.remove)
        cls.namespace = namespaces.add("loop")

    def test_the_scan_is_its_end_line_and_one_key_decides_the_help(self):
        help_text = test_help.HELP
        # A key is judged by its first byte; only a small "h" shows the help.
        for stdin, shown in ((b"h", help_text), (b"", b""), (b"H", b""), (b"x", b""),
                             (b"hx\n", help_text), (b"\033[A", b""), ("й".encode(), b""),
                             (b"\n", b"")):
            with self.subTest(stdin=stdin):
                result = run_in_namespace(self.namespace, stdin=stdin)
                self.assertRun(result, stdout=PROMPT_BLANK_LINE,
                               stderr=BANNER + SCAN_FINISHED + PROMPT + shown, returncode=0)


@unittest.skipIf(why_no_namespaces(), why_no_namespaces())
class SegmentScanTest(TavrinTestCase):
    """One segment with stand-in gateways at several host numbers.  The two
    full scans run once, and their output is checked in several ways."""

    @classmethod
    def setUpClass(cls):
        namespaces = Namespaces()
        cls.addClassCleanup(namespaces.remove)
        scanner, peer = namespaces.segment("scan", hosts=peer_replies())
        cls.peers = PeerGateways(peer, peer_replies)
        cls.addClassCleanup(cls.peers.stop)
        cls.with_help = run_in_namespace(scanner, stdin=b"h", timeout=SEGMENT_RUN_TIMEOUT)
        cls.without_help = run_in_namespace(scanner, stdin=b"", timeout=SEGMENT_RUN_TIMEOUT)

    def test_report_then_the_prompt_and_the_help_for_h(self):
        self.assertRun(self.with_help, stdout=SEGMENT_STDOUT + PROMPT_BLANK_LINE,
                       stderr=BANNER + SEGMENT_STDERR + PROMPT + test_help.HELP, returncode=0,
                       gateway=self.peers)

    def test_report_then_the_prompt_and_no_help_at_the_end_of_input(self):
        self.assertRun(self.without_help, stdout=SEGMENT_STDOUT + PROMPT_BLANK_LINE,
                       stderr=BANNER + SEGMENT_STDERR + PROMPT, returncode=0, gateway=self.peers)

    def test_every_host_that_accepts_is_asked_for_its_root_page_once_per_scan(self):
        expected = sorted([SEGMENT + str(number), "GET / HTTP/1.1"]
                          for number in peer_replies() for _ in range(2))
        self.assertEqual(sorted(self.peers.requests), expected)


if __name__ == "__main__":
    unittest.main()
