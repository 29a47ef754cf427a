"""Hostile and broken servers, end to end: replies cut short, trickled, huge,
endless, compressed past any size or malformed.  Every run must end within
its bound with the output the program gives for such a reply, never hang,
read past the body or hold more of it than its cap."""

import gzip
import os
import resource
import subprocess
import sys
import time
import unittest
import zlib

from harness import (BANNER, CONNECTION_REFUSED, Reply, SERVER_NOT_FOUND, StandIn, TavrinTestCase,
                     run_tavrin)

from pages import STATES, root_page  # noqa: E402  (tests/gateway is on the path via harness)

import test_scan  # the scan's own namespace harness

# Each test here that needs port 8060 takes its own address under this prefix.
PREFIX = "127.0.5."


REQUEST_BOUND_SECONDS = 30
REPLACEMENT = "\ufffd".encode()

# The most the program holds of a send or read reply and of a root page,
# counted after inflating a compressed body.
REPLY_CAP = 256 * 1024 * 1024
ROOT_PAGE_CAP = 16 * 1024 * 1024
# Far above a run that keeps to its caps (some 300 MB, also under emulation),
# far below one that holds an endless body for its 30 s (gigabytes).
PEAK_MEMORY_CEILING_KIB = 1536 * 1024

SENT = "2024-05-01 09:15:00"
RECEIVED = "2024-05-01 09:15:03"
XML_HEAD = b'<?xml version="1.0" encoding="UTF-8"?>\n<response>\n<messages>\n'
XML_TAIL = b"</messages>\n</response>\n"
SEND_REPLY = (b'<?xml version="1.0" encoding="UTF-8"?><response><error_code>0</error_code>'
              b"<error_description>Message queued.</error_description></response>")


def message(number, text=b"hello", gateway=b"modem1", sender=b"13800000001"):
    return (b"<message><message_id>%s</message_id><message_date>%s</message_date>"
            b"<receive_date>%s</receive_date><originator>%s</originator>"
            b"<text><![CDATA[%s]]></text><gateway>%s</gateway></message>\n"
            % (number, SENT.encode(), RECEIVED.encode(), sender, text, gateway))


def read_reply(*messages):
    return XML_HEAD + b"".join(messages) + XML_TAIL


def printed(number, text=b"hello", gateway=b"modem1", sender=b"13800000001"):
    """The six lines of one message on standard error."""
    lines = [("短信编号:", number), ("发送时间:", SENT.encode()), ("接收时间:", RECEIVED.encode()),
             ("发送号码:", sender), ("发送设备:", gateway), ("短信内容:", text)]
    return b"".join(label.encode() + b" " + value + b"\n" for label, value in lines)


def send_output(body):
    """The send reply as printed: a line end after every "><" pair whose "<"
    is not the body's last byte."""
    return body[:-1].replace(b"><", b">\n<") + body[-1:]


def modem_rows(count):
    return [("modem%d" % number, STATES[number % len(STATES)]) for number in range(count)]


def padded(page, size):
    """The page with a comment at its end that makes it size bytes long."""
    return page + b"<!--" + b"x" * (size - len(page) - 7) + b"-->"


def gzip_of_zeros(size):
    """gzip of size NUL bytes, made a block at a time."""
    packer = zlib.compressobj(9, zlib.DEFLATED, 16 + zlib.MAX_WBITS)
    block = bytes(1 << 20)
    parts = [packer.compress(block) for _ in range(size >> 20)]
    parts += [packer.compress(bytes(size & ((1 << 20) - 1))), packer.flush()]
    return b"".join(parts)


def gzipped(body):
    return Reply(body=gzip.compress(body, mtime=0), headers={"Content-Encoding": "gzip"})


def peak_memory_kib():
    """The largest resident size any finished child of this process reached."""
    return resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss


# The scan's hosts in the namespace test, in the order they are probed: two
# gateway pages past their cap come before the big page.
BIG_PAGE_HOST = 7


def scan_hosts():
    over_cap = padded(root_page(), ROOT_PAGE_CAP + 1)
    return {5: Reply(body=over_cap), 6: gzipped(over_cap), BIG_PAGE_HOST: Reply(body=big_page())}


# The scan's report of one status page, coloured: each state and its end.
TRANSLATED = {"Started": "\033[32m已启动\033[0m", "Stopped": "\033[31m已停止\033[0m",
              "Starting": "正在启动中\033[0m", "Restarting": "重启中\033[0m"}
BIG_PAGE_ROWS = 100000
BIG_PAGE_QUEUE = "98765"


def big_page():
    return root_page(modems=modem_rows(BIG_PAGE_ROWS), queue=BIG_PAGE_QUEUE)


def on_gateway(routes):
    return StandIn.on_free_address(PREFIX, routes=routes)


def send(gateway, timeout=60):
    return run_tavrin(["-h", gateway.host, "555", "hi"], timeout=timeout)


def read(gateway, timeout=60):
    return run_tavrin(["-h", gateway.host, "sms", "read"], timeout=timeout)


class HostileTestCase(TavrinTestCase):
    def assertLargeRun(self, result, *, stdout, stderr, returncode):
        """assertRun for outputs too large to show: reports the first
        difference and a little of what surrounds it."""
        for name, expected in (("stdout", stdout), ("stderr", stderr)):
            actual = getattr(result, name)
            if actual == expected:
                continue
            at = next((i for i, (a, b) in enumerate(zip(actual, expected)) if a != b),
                      min(len(actual), len(expected)))
            self.fail("tavrin %r: %s differs at byte %d of %d (expected %d bytes)\n"
                      "expected ...%r...\nactual   ...%r..."
                      % (result.args, name, at, len(actual), len(expected),
                         expected[max(0, at - 80):at + 80], actual[max(0, at - 80):at + 80]))
        self.assertEqual(result.returncode, returncode, result.args)


class CutShortTest(HostileTestCase):
    def test_a_reply_that_closes_in_the_middle_of_its_body(self):
        reply = read_reply(message(b"1"), message(b"2"))
        cases = [
            ("send", {"/send": Reply(body=SEND_REPLY, close_after=40)}, send,
             CONNECTION_REFUSED[1], BANNER + CONNECTION_REFUSED[0], 255),
            ("read", {"/": Reply(body=root_page()), "/read": Reply(body=reply, close_after=250)},
             read, CONNECTION_REFUSED[1], BANNER + CONNECTION_REFUSED[0], 255),
            # A root page that fails is passed over; the read goes on.
            ("root page", {"/": Reply(body=root_page(), close_after=30), "/read": Reply(body=reply)},
             read, b"", BANNER + printed(b"1") + printed(b"2"), 0),
        ]
        for name, routes, run, stdout, stderr, returncode in cases:
            with self.subTest(name), on_gateway(routes) as gateway:
                self.assertRun(run(gateway), stdout=stdout, stderr=stderr, returncode=returncode,
                               gateway=gateway)

    def test_a_server_that_holds_the_run_is_ended_by_one_request_bound(self):
        # The reply would take far longer than the bound to arrive whole.
        self.assertGreater(len(SEND_REPLY), 2 * REQUEST_BOUND_SECONDS)
        never = Reply(never=True)
        cases = [
            ("a send trickled a byte a second", {"/send": Reply(body=SEND_REPLY, trickle=1.0)},
             send, ["GET /send?password=1&recipient=555&text=hi&encoding=U HTTP/1.1"]),
            # The root page takes the whole bound, which leaves none for the read.
            ("a read that is never answered", {"/": never, "/read": never}, read,
             ["GET / HTTP/1.1"]),
        ]
        for name, routes, run, requests in cases:
            with self.subTest(name), on_gateway(routes) as gateway:
                started = time.monotonic()
                result = run(gateway, timeout=3 * REQUEST_BOUND_SECONDS)
                elapsed = time.monotonic() - started
                self.assertRun(result, stdout=CONNECTION_REFUSED[1],
                               stderr=BANNER + CONNECTION_REFUSED[0], returncode=255,
                               gateway=gateway, requests=requests)
                self.assertGreaterEqual(elapsed, REQUEST_BOUND_SECONDS - 1)
                # One bound, not one per request.
                self.assertLess(elapsed, REQUEST_BOUND_SECONDS + 20)


class HugeReplyTest(HostileTestCase):
    def test_a_50_mb_send_reply_is_printed_whole(self):
        item = b"<item><id>0123456789</id><state>queued</state></item>"
        body = b"<response>" + item * (50 * 1024 * 1024 // len(item)) + b"</response>"
        with on_gateway({"/send": Reply(body=body)}) as gateway:
            self.assertLargeRun(send(gateway), stdout=send_output(body), stderr=BANNER,
                                returncode=0)

    def test_a_50_mb_read_reply_prints_every_message(self):
        count = 2000
        filler = b"<padding>" + b"0123456789abcdef" * (50 * 1024 * 1024 // count // 16) + b"</padding>\n"
        reply = XML_HEAD + b"".join(message(b"%d" % n) + filler for n in range(count)) + XML_TAIL
        self.assertGreater(len(reply), 50 * 1000 * 1000)
        expected = BANNER + b"".join(printed(b"%d" % n) for n in range(count))
        with on_gateway({"/": Reply(body=root_page()), "/read": Reply(body=reply)}) as gateway:
            self.assertLargeRun(read(gateway), stdout=b"", stderr=expected, returncode=0)

    def test_replies_past_their_caps_fail_and_take_no_more_memory(self):
        over_cap = b"<a>" + b"x" * (REPLY_CAP - 6) + b"</a>"
        self.assertEqual(len(over_cap), REPLY_CAP + 1)
        bomb = Reply(body=gzip_of_zeros(REPLY_CAP + 1), headers={"Content-Encoding": "gzip"})
        self.assertLess(len(bomb.body), 1024 * 1024)
        endless = Reply(body=b"<item>0123456789</item>" * 3000, endless=True)
        reply = read_reply(message(b"1"))
        # Pages that would end the read as not the gateway's if they were read.
        stranger = root_page(marker=False)
        refused = (CONNECTION_REFUSED[1], BANNER + CONNECTION_REFUSED[0], 255)
        cases = [
            ("send reply a byte past the cap", {"/send": Reply(body=over_cap)}, send) + refused,
            ("endless send reply", {"/send": endless}, send) + refused,
            ("gzip send reply that inflates a byte past the cap", {"/send": bomb}, send) + refused,
            ("read reply a byte past the cap",
             {"/": Reply(body=root_page()), "/read": Reply(body=over_cap)}, read) + refused,
            ("endless read reply", {"/": Reply(body=root_page()), "/read": endless}, read) + refused,
            ("gzip read reply that inflates a byte past the cap",
             {"/": Reply(body=root_page()), "/read": bomb}, read) + refused,
            # A root page that fails is passed over, as any failed root page is.
            ("root page a byte past its cap",
             {"/": Reply(body=padded(stranger, ROOT_PAGE_CAP + 1)), "/read": Reply(body=reply)},
             read, b"", BANNER + printed(b"1"), 0),
            ("gzip root page that inflates a byte past its cap",
             {"/": gzipped(padded(stranger, ROOT_PAGE_CAP + 1)), "/read": Reply(body=reply)},
             read, b"", BANNER + printed(b"1"), 0),
            ("root page right at its cap",
             {"/": Reply(body=padded(stranger, ROOT_PAGE_CAP)), "/read": Reply(body=reply)},
             read) + (SERVER_NOT_FOUND[1], BANNER + SERVER_NOT_FOUND[0], 255),
        ]
        for name, routes, run, stdout, stderr, returncode in cases:
            with self.subTest(name), on_gateway(routes) as gateway:
                self.assertRun(run(gateway), stdout=stdout, stderr=stderr, returncode=returncode,
                               gateway=gateway)
                self.assertLess(peak_memory_kib(), PEAK_MEMORY_CEILING_KIB)

    def test_a_5_mb_root_page_with_100000_modem_rows_is_searched_for_the_marker(self):
        rows = modem_rows(100000)
        reply = read_reply(message(b"1"))
        cases = [
            (root_page(modems=rows), b"", BANNER + printed(b"1"), 0,
             ["GET / HTTP/1.1", "GET /read?password=1 HTTP/1.1"]),
            (root_page(modems=rows, marker=False), SERVER_NOT_FOUND[1], BANNER + SERVER_NOT_FOUND[0],
             255, ["GET / HTTP/1.1"]),
        ]
        for page, stdout, stderr, returncode, requests in cases:
            self.assertGreater(len(page), 5 * 1000 * 1000)
            with self.subTest(marker=returncode == 0), \
                    on_gateway({"/": Reply(body=page), "/read": Reply(body=reply)}) as gateway:
                self.assertRun(read(gateway), stdout=stdout, stderr=stderr, returncode=returncode,
                               gateway=gateway, requests=requests)


@unittest.skipIf(test_scan.can_make_namespaces(), test_scan.can_make_namespaces())
class BigStatusPageScanTest(HostileTestCase):
    """The scan, inside namespaces made here, refuses root pages past their
    cap, plain or inflated, and goes on to read a root page of 5 MB with
    100,000 modem rows within its fetch bound and report every row."""

    def setUp(self):
        self.namespaces = test_scan.Namespaces()
        self.peer = None
        try:
            self.scanner = self.namespaces.add("hscan")
            peer = self.namespaces.add("hpeer")
            scanner_end, peer_end = self.namespaces.link(self.scanner, peer)
            test_scan.command("ip", "-n", self.scanner, "addr", "add",
                              test_scan.SCANNER_ADDRESS + "/24", "dev", scanner_end)
            test_scan.command("ip", "-n", self.scanner, "link", "set", scanner_end, "up")
            for number in scan_hosts():
                test_scan.command("ip", "-n", peer, "addr", "add",
                                  "%s%d/24" % (test_scan.SEGMENT, number), "dev", peer_end)
            test_scan.command("ip", "-n", peer, "link", "set", peer_end, "up")
            self.peer = subprocess.Popen(
                ["ip", "netns", "exec", peer, sys.executable, os.path.abspath(__file__),
                 "serve-scan-hosts"],
                stdin=subprocess.PIPE, stdout=subprocess.PIPE)
            if self.peer.stdout.readline() != b"ready\n":
                raise RuntimeError("the scanned hosts' stand-ins did not start")
        except BaseException:
            self.tearDown()
            raise

    def tearDown(self):
        if self.peer is not None:
            self.peer.stdin.close()
            self.peer.wait(10)
            self.peer.stdout.close()
            self.peer = None
        self.namespaces.remove()

    def test_pages_past_the_cap_are_refused_and_every_modem_row_is_reported(self):
        self.assertGreater(len(big_page()), 5 * 1000 * 1000)
        modem_lines = "".join("%s%s %s\n" % (test_scan.INDENT, name, TRANSLATED[state])
                              for name, state in modem_rows(BIG_PAGE_ROWS))
        # Hosts 5 and 6 each get the refused pair.
        stderr = (BANNER + test_scan.SEGMENT_LINE + 2 * CONNECTION_REFUSED[0]
                  + ("ip: %s%d   端口:8060已启动  队列：%s\n"
                     % (test_scan.SEGMENT, BIG_PAGE_HOST, BIG_PAGE_QUEUE)).encode()
                  + modem_lines.encode() + b"\n" + test_scan.SCAN_FINISHED + test_scan.PROMPT)
        result = test_scan.run_in_namespace(
            self.scanner, ["127.0.0.1/8", test_scan.SCANNER_ADDRESS + "/24"],
            timeout=test_scan.SEGMENT_RUN_TIMEOUT)
        self.assertLargeRun(result, stdout=2 * CONNECTION_REFUSED[1] + test_scan.PROMPT_BLANK_LINE,
                            stderr=stderr, returncode=0)
        self.assertLess(peak_memory_kib(), PEAK_MEMORY_CEILING_KIB)


def serve_scan_hosts():
    """Serves scan_hosts() on port 8060 of their addresses until standard
    input closes."""
    servers = [StandIn("%s%d" % (test_scan.SEGMENT, number), test_scan.PORT, default=reply)
               for number, reply in scan_hosts().items()]
    try:
        for server in servers:
            server.start()
        sys.stdout.write("ready\n")
        sys.stdout.flush()
        sys.stdin.read()
    finally:
        for server in servers:
            server.stop()


class MalformedBodyTest(HostileTestCase):
    def test_send_replies_with_nul_bytes_bad_utf8_and_lone_ends(self):
        cases = [
            (b"<a>x</a>\0<b>hidden</b>", b"<a>x</a>"),
            (b"\0<a>x</a>", b""),
            (b"<a>\xff</a><b>\x80</b>", b"<a>" + REPLACEMENT + b"</a>\n<b>" + REPLACEMENT + b"</b>"),
            (b"<a>x</a>\xc3", b"<a>x</a>" + REPLACEMENT),
            (b"<a></a><", b"<a>\n</a><"),
            (b"<a></a>]", b"<a>\n</a>]"),
            (b"<", b"<"),
            (b"]", b"]"),
            (b"><", b"><"),
            (b"<a><", b"<a><"),
        ]
        for body, stdout in cases:
            with self.subTest(body=body), on_gateway({"/send": Reply(body=body)}) as gateway:
                self.assertRun(send(gateway), stdout=stdout, stderr=BANNER, returncode=0,
                               gateway=gateway)

    def test_read_replies_with_nul_bytes_bad_utf8_and_lone_ends(self):
        first = message(b"1")
        cases = [
            ("NUL before <messages>", b"\0" + read_reply(first),
             SERVER_NOT_FOUND[1], SERVER_NOT_FOUND[0], 255),
            ("NUL after a message", read_reply(first, b" " * 200) + b"\0" + message(b"2"),
             b"", printed(b"1"), 0),
            ("NUL inside a message", read_reply(first, b" " * 200, message(b"2")[:40] + b"\0"
                                                + message(b"2")[40:]),
             b"", printed(b"1"), 0),
            ("raw bytes that are not UTF-8",
             read_reply(message(b"1", text=b"caf\xe9 \xff", sender=b"1\x80")),
             b"", printed(b"1", text=b"caf" + REPLACEMENT + b" " + REPLACEMENT,
                          sender=b"1" + REPLACEMENT), 0),
            ("escaped bytes that are not UTF-8", read_reply(message(b"1", text=b"%FFok%C3")),
             b"", printed(b"1", text=REPLACEMENT + b"ok" + REPLACEMENT), 0),
            ("lone < at the very end", read_reply(first)[:-len(XML_TAIL)]
             + message(b"2")[:-len(b"</gateway></message>\n")] + b"<",
             b"", printed(b"1") + printed(b"2"), 0),
            ("value running to the very end", read_reply(first)[:-len(XML_TAIL)]
             + message(b"3")[:-len(b"</gateway></message>\n")],
             b"", printed(b"1") + printed(b"3"), 0),
            ("lone ] at the very end", read_reply(first) + b"<text><![CDATA[tail]",
             b"", printed(b"1"), 0),
            ("CDATA running to the very end", read_reply(first) + b"<text><![CDATA[tail",
             b"", printed(b"1"), 0),
        ]
        for name, reply, stdout, stderr, returncode in cases:
            routes = {"/": Reply(body=root_page()), "/read": Reply(body=reply)}
            with self.subTest(name), on_gateway(routes) as gateway:
                self.assertRun(read(gateway), stdout=stdout, stderr=BANNER + stderr,
                               returncode=returncode, gateway=gateway)


if __name__ == "__main__":
    if sys.argv[1:] == ["serve-scan-hosts"]:
        serve_scan_hosts()
    else:
        unittest.main()
