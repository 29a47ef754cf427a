"""Hostile and broken servers, end to end: replies cut short, trickled, huge,
endless, compressed past any size or malformed, or carrying control
characters meant for the user's terminal.  Every run must end within its
bound with the output the program gives for such a reply, never hang, read
past the body or hold more of it than its cap.  Broken channels too:
standard descriptors closed at the start, and readers that have gone."""

import contextlib
import gzip
import hashlib
import os
import subprocess
import tempfile
import threading
import time
import unittest
import zlib

from harness import (BANNER, CONNECTION_REFUSED, DEFAULT_PASSWORD_QUERY, EMULATOR, INVALID_PORT,
                     Reply, SERVER_NOT_FOUND, StandIn, TavrinTestCase, run_on_terminal, run_tavrin,
                     send_printed)

from pages import STATES, root_page  # noqa: E402  (tests/gateway is on the path via harness)
from replies import READ_HEAD, READ_TAIL, message, printed, read_reply  # noqa: E402

import test_help
import test_scan  # the scan's expected lines and its runner
from namespaces import Namespaces, PeerGateways, why_no_namespaces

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
# What a run may take whose reply is small, whatever else a server sends it:
# the emulator adds its own.
SMALL_PEAK_KIB = (600 if EMULATOR else 300) * 1024
# What a run may take that prints one field of a reply at its cap.
HUGE_FIELD_PEAK_KIB = 2048 * 1024
# A run that a server holds ends by its deadline, and a little after it.
DEADLINE_BOUND_SECONDS = REQUEST_BOUND_SECONDS + 6

SEND_REPLY = (b'<?xml version="1.0" encoding="UTF-8"?><response><error_code>0</error_code>'
              b"<error_description>Message queued.</error_description></response>")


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


def field_flood(lines):
    """Header fields, each of its own name, some 13 bytes a line."""
    return {"X-H%d" % number: "v" for number in range(lines)}


# Header fields past the program's 1 MiB bound on a reply's head (1.3 MB), and
# within it (0.8 MB).
FLOOD_PAST_HEAD_CAP = field_flood(100000)
FLOOD_WITHIN_HEAD_CAP = field_flood(60000)


def cut_gzip(body):
    """A gzip stream cut in the middle, its Content-Length the bytes sent."""
    packed = gzip.compress(body, mtime=0)
    return Reply(body=packed[:len(packed) * 3 // 10], headers={"Content-Encoding": "gzip"})


# The scan's hosts in the namespace test, in the order they are probed: two
# gateway pages past their cap (plain and gzip) come before the big page and
# the page full of control characters; then a page whose head floods its
# fields, a gzip page cut short, and a host that streams bytes into the
# probe connection while its page comes late.
OVER_CAP_HOSTS = (5, 6)
BIG_PAGE_HOST = 7
BIG_PAGE_ROWS = 100000
BIG_PAGE_QUEUE = "98765"
CONTROL_PAGE_HOST = 8
BROKEN_PAGE_HOSTS = (9, 10)
PROBE_FLOOD_HOST = 11


def big_page():
    return root_page(modems=modem_rows(BIG_PAGE_ROWS), queue=BIG_PAGE_QUEUE)


def control_page():
    """Control characters in modem names, states and the queue figure: C0,
    DEL and C1 (U+009B is the one-character CSI), next to tab and carriage
    return, which pass."""
    return root_page(modems=[("modem\033]0;owned\007", "Started\033[2J"),
                             ("newmodem\u009b1\t2\r", "Stopped\x7f"),
                             ("modem3", "Sleeping\u0085")],
                     queue="4\033[K")


def control_page_report(shown):
    """The scan's report of control_page(), each control character as shown()
    makes it."""
    return (("ip: %s%d   端口:8060已启动  队列：4%s[K\n"
             % (test_scan.SEGMENT, CONTROL_PAGE_HOST, shown("\033")))
            + test_scan.modem_line("modem%s]0;owned%s" % (shown("\033"), shown("\007")), "Started",
                                   shown("\033") + "[2J")
            + test_scan.modem_line("newmodem%s1\t2\r" % shown("\u009b"), "Stopped", shown("\x7f"))
            + test_scan.modem_line("modem3", "Sleeping" + shown("\u0085"))
            + "\n").encode()


def on_gateway(routes, **kw):
    return StandIn.on_free_address(PREFIX, routes=routes, **kw)


def send(gateway, timeout=60, run=run_tavrin, **kw):
    return run(["-h", gateway.host, "555", "hi"], timeout=timeout, **kw)


def read(gateway, run=run_tavrin, **kw):
    return run(["-h", gateway.host, "sms", "read"], **kw)


def send_on_terminal(gateway):
    """send with standard output on a terminal."""
    return send(gateway, run=run_on_terminal, channel=1)


def read_on_terminal(gateway):
    """read with standard error, where the records go, on a terminal."""
    return read(gateway, run=run_on_terminal, channel=2)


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


# What a channel of a run is, besides a pipe read to its end.
GONE = "a pipe whose reader went before the start"
HEAD = "a pipe whose reader takes HEAD_BYTES and goes, like head -c"
HEAD_BYTES = 10
FILE = "a file, read once the run is over"
# A size limit on the files a run writes (bash's ulimit -f counts KiB).
FILE_LIMIT = "ulimit -f 4"
FILE_LIMIT_BYTES = 4096
# Fewer descriptors than a run needs, for good (the hard limit too) or only
# until the run raises its soft limit.
DESCRIPTOR_LIMIT = "ulimit -n 5"
SOFT_DESCRIPTOR_LIMIT = "ulimit -Sn 5"
TOO_FEW_DESCRIPTORS = (b"tavrin: too few file descriptors to run: raise the limit of open files "
                       b"(ulimit -n) to 16 or more\n")
# Larger than any pipe's buffer, so that the writer meets the closed pipe.
LONG_SEND_REPLY = b"<response>" + b"<item>queued</item>" * 100000 + b"</response>"


def _drain_head(descriptor, taken):
    with os.fdopen(descriptor, "rb", buffering=0) as pipe:
        while len(b"".join(taken)) < HEAD_BYTES:
            chunk = pipe.read(HEAD_BYTES - len(b"".join(taken)))
            if not chunk:
                break
            taken.append(chunk)


def run_on_channels(run, gateway, closed=(), stdout=None, stderr=None, limit=None):
    """run(gateway, ...) with descriptors closed, under a shell's limit (such
    as FILE_LIMIT) and stdout as None (a pipe), GONE, HEAD or FILE, stderr as
    None, GONE, FILE or subprocess.STDOUT.  The Result holds what a HEAD
    reader took in place of stdout, and a FILE's bytes in place of its
    channel."""
    with contextlib.ExitStack() as cleanup:
        channels = {}
        if limit is not None:
            channels["prefix"] = ["/bin/bash", "-c", limit + '; exec "$@"', "bash"]
        taken = None
        files = {}
        for name, kind in (("stdout", stdout), ("stderr", stderr)):
            if kind is None:
                continue
            if kind is FILE:
                files[name] = channels[name] = cleanup.enter_context(tempfile.TemporaryFile())
                continue
            if kind not in (GONE, HEAD):
                channels[name] = kind
                continue
            read_end, write_end = os.pipe()
            cleanup.callback(os.close, write_end)
            channels[name] = write_end
            if kind is GONE:
                os.close(read_end)
                continue
            taken = []
            reader = threading.Thread(target=_drain_head, args=(read_end, taken), daemon=True)
            reader.start()
            cleanup.callback(reader.join, 30)
        result = run(gateway, closed=closed, **channels)
        for name, file in files.items():
            file.seek(0)
            result = result._replace(**{name: file.read()})
    if taken is not None:
        result = result._replace(stdout=b"".join(taken))
    return result


def run_help(_gateway, **kw):
    return run_tavrin(["help"], **kw)


def run_bad_port(_gateway, **kw):
    return run_tavrin(["-p", "x"], **kw)


def read_with_password(gateway, **kw):
    return run_tavrin(["-h", gateway.host, "-m", "x", "sms", "read"], **kw)


def send_with_password(gateway, **kw):
    return run_tavrin(["-h", gateway.host, "-m", "x", "555", "hi"], **kw)


READ_REQUESTS = ["GET / HTTP/1.1", "GET /read?password=x HTTP/1.1"]
SEND_REQUESTS = ["GET /send?password=x&recipient=555&text=hi&encoding=U HTTP/1.1"]


class BrokenChannelTest(HostileTestCase):
    def test_closed_descriptors_and_gone_readers_change_neither_course_nor_status(self):
        read_routes = {"/": Reply(body=root_page()), "/read": Reply(body=read_reply(message(b"1")))}
        foreign_routes = {"/": Reply(body=root_page(marker=False))}
        send_routes = {"/send": Reply(body=SEND_REPLY)}
        long_send_routes = {"/send": Reply(body=LONG_SEND_REPLY)}
        many_read_routes = {"/": Reply(body=root_page()),
                            "/read": Reply(body=read_reply(*(message(b"%d" % n) for n in range(100))))}
        help_stderr = BANNER + test_help.HELP
        bad_port_stderr = BANNER + INVALID_PORT[0]
        read_stderr = BANNER + printed(b"1")
        many_read_stderr = BANNER + b"".join(printed(b"%d" % n) for n in range(100))
        too_few = BANNER + TOO_FEW_DESCRIPTORS
        cases = [
            # name, routes (None: no gateway), run, channels, returncode,
            # stdout, stderr (None: not looked at), the requests the gateway saw
            ("help, 0 1 2 closed", None, run_help, dict(closed=(0, 1, 2)), 0, b"", b"", None),
            ("help, 1 closed", None, run_help, dict(closed=(1,)), 0, b"", help_stderr, None),
            ("help, 2 closed", None, run_help, dict(closed=(2,)), 0, b"", b"", None),
            ("help, stderr gone", None, run_help, dict(stderr=GONE), 0, b"", None, None),
            ("help 2>&1 | head", None, run_help, dict(stdout=HEAD, stderr=subprocess.STDOUT), 0,
             help_stderr[:HEAD_BYTES], None, None),
            ("-p x, stdout gone", None, run_bad_port, dict(stdout=GONE), 255, None, bad_port_stderr,
             None),
            ("-p x, stderr gone", None, run_bad_port, dict(stderr=GONE), 255, INVALID_PORT[1], None,
             None),
            ("-p x, 1 2 closed", None, run_bad_port, dict(closed=(1, 2)), 255, b"", b"", None),
            ("read, 1 2 closed", read_routes, read_with_password, dict(closed=(1, 2)), 0, b"", b"",
             READ_REQUESTS),
            ("read, 0 closed", read_routes, read_with_password, dict(closed=(0,)), 0, b"",
             read_stderr, READ_REQUESTS),
            ("read, 0 2 closed", read_routes, read_with_password, dict(closed=(0, 2)), 0, b"", b"",
             READ_REQUESTS),
            ("read, stderr gone", read_routes, read_with_password, dict(stderr=GONE), 0, b"", None,
             READ_REQUESTS),
            ("read of no gateway, stdout gone", foreign_routes, read_with_password,
             dict(stdout=GONE), 255, None, BANNER + SERVER_NOT_FOUND[0], ["GET / HTTP/1.1"]),
            ("read of no gateway, 1 2 closed", foreign_routes, read_with_password,
             dict(closed=(1, 2)), 255, b"", b"", ["GET / HTTP/1.1"]),
            ("send, 1 closed", send_routes, send_with_password, dict(closed=(1,)), 0, b"", BANNER,
             SEND_REQUESTS),
            ("send, 0 1 2 closed", send_routes, send_with_password, dict(closed=(0, 1, 2)), 0, b"",
             b"", SEND_REQUESTS),
            ("send, stdout gone", send_routes, send_with_password, dict(stdout=GONE), 0, None,
             BANNER, SEND_REQUESTS),
            ("send of a long reply | head", long_send_routes, send_with_password, dict(stdout=HEAD),
             0, send_printed(LONG_SEND_REPLY)[:HEAD_BYTES], BANNER, SEND_REQUESTS),
            # A file that reaches its size limit takes what fits and no more.
            ("send of a long reply > file, ulimit -f", long_send_routes, send_with_password,
             dict(stdout=FILE, limit=FILE_LIMIT), 0, send_printed(LONG_SEND_REPLY)[:FILE_LIMIT_BYTES],
             BANNER, SEND_REQUESTS),
            ("read of 100 messages 2> file, ulimit -f", many_read_routes, read_with_password,
             dict(stderr=FILE, limit=FILE_LIMIT), 0, b"", many_read_stderr[:FILE_LIMIT_BYTES],
             READ_REQUESTS),
            # Too few descriptors: the run ends before it opens anything.
            ("help, ulimit -n", None, run_help, dict(limit=DESCRIPTOR_LIMIT), 255, b"", too_few, None),
            ("send, ulimit -n", send_routes, send_with_password, dict(limit=DESCRIPTOR_LIMIT), 255, b"",
             too_few, []),
            ("read, ulimit -n", read_routes, read_with_password, dict(limit=DESCRIPTOR_LIMIT), 255, b"",
             too_few, []),
            ("send, soft ulimit -n", send_routes, send_with_password, dict(limit=SOFT_DESCRIPTOR_LIMIT),
             0, send_printed(SEND_REPLY), BANNER, SEND_REQUESTS),
            ("read, soft ulimit -n", read_routes, read_with_password, dict(limit=SOFT_DESCRIPTOR_LIMIT),
             0, b"", read_stderr, READ_REQUESTS),
        ]
        for name, routes, run, channels, returncode, stdout, stderr, requests in cases:
            with self.subTest(name), contextlib.ExitStack() as stack:
                gateway = stack.enter_context(on_gateway(routes)) if routes else None
                result = run_on_channels(run, gateway, **channels)
                if gateway is not None:
                    gateway.stop()  # so that whatever a connection still held is recorded
                self.assertRun(result, stdout=stdout, stderr=stderr, returncode=returncode,
                               gateway=gateway, requests=requests)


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
             send, ["GET /send?password=%s&recipient=555&text=hi&encoding=U HTTP/1.1"
                    % DEFAULT_PASSWORD_QUERY]),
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


READ_REQUESTS_DEFAULT = ["GET / HTTP/1.1", "GET /read?password=%s HTTP/1.1" % DEFAULT_PASSWORD_QUERY]


class ProbeConnectionTest(HostileTestCase):
    def test_what_a_server_streams_into_the_probe_connection_is_not_held(self):
        # The read reply comes late, so that the probe connection stays open,
        # and is streamed into, for seconds.
        routes = {"/": Reply(body=root_page()), "/read": Reply(body=read_reply(message(b"1")), delay=3.0)}
        with on_gateway(routes, flood_idle=0.2) as gateway:
            result = read(gateway, measure=True)
            self.assertRun(result, stdout=b"", stderr=BANNER + printed(b"1"), returncode=0,
                           gateway=gateway, requests=READ_REQUESTS_DEFAULT)
        self.assertLess(result.peak_kib, SMALL_PEAK_KIB)


class HeaderFloodTest(HostileTestCase):
    def test_a_flood_of_header_fields_ends_the_run_within_its_deadline(self):
        reply = read_reply(message(b"1"))
        root = Reply(body=root_page())
        refused = (CONNECTION_REFUSED[1], BANNER + CONNECTION_REFUSED[0], 255)
        endless_head = Reply(head=b"HTTP/1.1 200 OK\r\n", body=b"X-H: v\r\n" * 1000, endless=True)
        cases = [
            # name, routes, run, stdout, stderr, returncode
            ("send reply, fields past the head's bound",
             {"/send": Reply(body=SEND_REPLY, headers=FLOOD_PAST_HEAD_CAP)}, send) + refused,
            ("send reply, fields within it", {"/send": Reply(body=SEND_REPLY, headers=FLOOD_WITHIN_HEAD_CAP)},
             send, send_printed(SEND_REPLY), BANNER, 0),
            ("send reply, a head that never ends", {"/send": endless_head}, send) + refused,
            # A root page that fails is passed over.
            ("root page, fields past the bound",
             {"/": Reply(body=root_page(), headers=FLOOD_PAST_HEAD_CAP), "/read": Reply(body=reply)},
             read, b"", BANNER + printed(b"1"), 0),
            ("read reply, fields past the bound",
             {"/": root, "/read": Reply(body=reply, headers=FLOOD_PAST_HEAD_CAP)}, read) + refused,
            ("read reply, fields within it",
             {"/": root, "/read": Reply(body=reply, headers=FLOOD_WITHIN_HEAD_CAP)}, read, b"",
             BANNER + printed(b"1"), 0),
        ]
        for name, routes, run, stdout, stderr, returncode in cases:
            with self.subTest(name), on_gateway(routes) as gateway:
                started = time.monotonic()
                result = run(gateway, timeout=3 * REQUEST_BOUND_SECONDS)
                elapsed = time.monotonic() - started
                self.assertRun(result, stdout=stdout, stderr=stderr, returncode=returncode,
                               gateway=gateway)
                self.assertLess(elapsed, DEADLINE_BOUND_SECONDS)


def chunked(chunks):
    return Reply(body=chunks, headers={"Transfer-Encoding": "chunked", "Content-Length": None})


class BrokenFramingTest(HostileTestCase):
    def test_a_body_that_breaks_its_compression_or_framing_fails_the_request(self):
        count = 200
        reply = read_reply(*(message(b"%d" % n) for n in range(count)))
        every_message = BANNER + b"".join(printed(b"%d" % n) for n in range(count))
        cut = reply.index(b"<message>", len(reply) // 2)
        members = Reply(body=gzip.compress(reply[:cut], mtime=0) + gzip.compress(reply[cut:], mtime=0),
                        headers={"Content-Encoding": "gzip"})
        two_chunks = (b"%x\r\n" % cut + reply[:cut] + b"\r\n%x\r\n" % (len(reply) - cut) + reply[cut:]
                      + b"\r\n0\r\n\r\n")
        not_hex = b"%x\r\n" % cut + reply[:cut] + b"\r\nzz\r\n" + reply[cut:] + b"\r\n0\r\n\r\n"
        root = Reply(body=root_page())
        refused = (CONNECTION_REFUSED[1], BANNER + CONNECTION_REFUSED[0], 255)
        cases = [
            ("read reply, gzip cut in the middle", {"/": root, "/read": cut_gzip(reply)}, read) + refused,
            ("read reply, gzip in two members", {"/": root, "/read": members}, read, b"", every_message, 0),
            ("read reply, in two chunks", {"/": root, "/read": chunked(two_chunks)}, read, b"",
             every_message, 0),
            ("read reply, a chunk size that is not hex", {"/": root, "/read": chunked(not_hex)},
             read) + refused,
            # The server closes inside the first chunk.
            ("read reply, a chunk cut short", {"/": root, "/read": chunked(two_chunks[:cut // 2])},
             read) + refused,
            ("send reply, gzip cut in the middle", {"/send": cut_gzip(SEND_REPLY)}, send) + refused,
        ]
        for name, routes, run, stdout, stderr, returncode in cases:
            with self.subTest(name), on_gateway(routes) as gateway:
                self.assertRun(run(gateway), stdout=stdout, stderr=stderr, returncode=returncode,
                               gateway=gateway)


def huge_text_reply(byte):
    """A read reply of 255 MiB, one message whose text is nearly all of it, in
    the byte given; gzip-compressed (some 250 KB), and the text's size."""
    before, after = message(b"1", text=b"\0TEXT\0").split(b"\0TEXT\0")
    head, tail = READ_HEAD + before, after + READ_TAIL
    size = REPLY_CAP - 1024 * 1024 - len(head) - len(tail)
    packer = zlib.compressobj(9, zlib.DEFLATED, 16 + zlib.MAX_WBITS)
    block = byte * (1 << 20)
    parts = [packer.compress(head)]
    parts += [packer.compress(block) for _ in range(size >> 20)]
    parts += [packer.compress(byte * (size & ((1 << 20) - 1))), packer.compress(tail), packer.flush()]
    return b"".join(parts), size


def file_digest(file):
    file.seek(0)
    digest = hashlib.sha256()
    for block in iter(lambda: file.read(1 << 20), b""):
        digest.update(block)
    return digest.hexdigest()


def parts_digest(parts):
    """The digest of the bytes that (bytes, count) parts repeat."""
    digest = hashlib.sha256()
    for part, count in parts:
        block = part * max(1, (1 << 20) // max(1, len(part)))
        whole, rest = divmod(count * len(part), len(block))
        for _ in range(whole):
            digest.update(block)
        digest.update(block[:rest])
    return digest.hexdigest()


class HugeReplyTest(HostileTestCase):
    def test_a_50_mb_send_reply_is_printed_whole(self):
        item = b"<item><id>0123456789</id><state>queued</state></item>"
        body = b"<response>" + item * (50 * 1024 * 1024 // len(item)) + b"</response>"
        with on_gateway({"/send": Reply(body=body)}) as gateway:
            self.assertLargeRun(send(gateway), stdout=send_printed(body), stderr=BANNER,
                                returncode=0)

    def test_a_50_mb_read_reply_prints_every_message(self):
        count = 2000
        filler = b"<padding>" + b"0123456789abcdef" * (50 * 1024 * 1024 // count // 16) + b"</padding>\n"
        reply = read_reply(*(message(b"%d" % n) + filler for n in range(count)))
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
                result = run(gateway, measure=True)
                self.assertRun(result, stdout=stdout, stderr=stderr, returncode=returncode,
                               gateway=gateway)
                self.assertLess(result.peak_kib, PEAK_MEMORY_CEILING_KIB)

    def test_one_field_as_large_as_the_cap_allows_prints_in_bounded_memory(self):
        for name, byte, shown in (("0xFF bytes", b"\xff", REPLACEMENT), ("ASCII", b"a", b"a")):
            body, size = huge_text_reply(byte)
            self.assertLess(len(body), 1024 * 1024)
            routes = {"/": Reply(body=root_page()),
                      "/read": Reply(body=body, headers={"Content-Encoding": "gzip"})}
            with self.subTest(name), on_gateway(routes) as gateway, tempfile.TemporaryFile() as errors:
                result = read(gateway, stderr=errors, measure=True, timeout=900)
                self.assertRun(result, stdout=b"", stderr=None, returncode=0, gateway=gateway)
                # The six lines, the text's one byte as one character each.
                before_text = BANNER + printed(b"1", text=b"")[:-1]
                expected = [(before_text, 1), (shown, size), (b"\n", 1)]
                errors.seek(0, os.SEEK_END)
                self.assertEqual(errors.tell(), len(before_text) + size * len(shown) + 1)
                self.assertEqual(file_digest(errors), parts_digest(expected))
                self.assertLess(result.peak_kib, HUGE_FIELD_PEAK_KIB)

    def test_a_5_mb_root_page_with_100000_modem_rows_is_searched_for_the_marker(self):
        rows = modem_rows(100000)
        reply = read_reply(message(b"1"))
        cases = [
            (root_page(modems=rows), b"", BANNER + printed(b"1"), 0,
             ["GET / HTTP/1.1", "GET /read?password=%s HTTP/1.1" % DEFAULT_PASSWORD_QUERY]),
            (root_page(modems=rows, marker=False), SERVER_NOT_FOUND[1], BANNER + SERVER_NOT_FOUND[0],
             255, ["GET / HTTP/1.1"]),
        ]
        for page, stdout, stderr, returncode, requests in cases:
            self.assertGreater(len(page), 5 * 1000 * 1000)
            with self.subTest(marker=returncode == 0), \
                    on_gateway({"/": Reply(body=page), "/read": Reply(body=reply)}) as gateway:
                self.assertRun(read(gateway), stdout=stdout, stderr=stderr, returncode=returncode,
                               gateway=gateway, requests=requests)


def over_cap_page():
    return padded(root_page(), ROOT_PAGE_CAP + 1)


def scanned_pages():
    """What the peer namespace's stand-ins serve on "/", by host number."""
    return {OVER_CAP_HOSTS[0]: Reply(body=over_cap_page()),
            OVER_CAP_HOSTS[1]: gzipped(over_cap_page()),
            BIG_PAGE_HOST: Reply(body=big_page()),
            CONTROL_PAGE_HOST: Reply(body=control_page()),
            BROKEN_PAGE_HOSTS[0]: Reply(body=root_page(), headers=FLOOD_PAST_HEAD_CAP),
            BROKEN_PAGE_HOSTS[1]: cut_gzip(root_page()),
            PROBE_FLOOD_HOST: {"default": Reply(body=root_page(), delay=2.0), "flood_idle": 0.2}}


SCANNED_HOSTS = (OVER_CAP_HOSTS + (BIG_PAGE_HOST, CONTROL_PAGE_HOST) + BROKEN_PAGE_HOSTS
                 + (PROBE_FLOOD_HOST,))


@unittest.skipIf(why_no_namespaces(), why_no_namespaces())
class StatusPageScanTest(HostileTestCase):
    """The scan of one segment with hostile root pages, inside namespaces made
    here: two pages past their cap, plain and inflated, refused; a page of
    5 MB with 100,000 modem rows, read within the fetch bound and reported row
    by row; a page whose names, states and queue figure carry control
    characters; a head that floods its fields and a gzip page cut short,
    refused; and a host that streams into the probe connection, reported as
    any other.  The scan runs three times: with standard error on a pipe, on
    a terminal, and with standard input closed."""

    @classmethod
    def setUpClass(cls):
        namespaces = Namespaces()
        cls.addClassCleanup(namespaces.remove)
        scanner, peer = namespaces.segment("hostile", hosts=SCANNED_HOSTS)
        cls.addClassCleanup(PeerGateways(peer, scanned_pages).stop)

        def scan(args=(), timeout=test_scan.SEGMENT_RUN_TIMEOUT, **kw):
            return test_scan.run_in_namespace(scanner, args, timeout=timeout, **kw)

        cls.on_pipe = scan(measure=True)
        cls.on_terminal = run_on_terminal([], 2, run=scan, timeout=test_scan.SEGMENT_RUN_TIMEOUT)
        cls.without_stdin = scan(closed=(0,))

    # The refused pairs of the two pages past their cap and of the broken
    # pages, then the prompt's line.
    STDOUT = ((len(OVER_CAP_HOSTS) + len(BROKEN_PAGE_HOSTS)) * CONNECTION_REFUSED[1]
              + test_scan.PROMPT_BLANK_LINE)

    def report(self, shown):
        big_page_lines = "".join(test_scan.modem_line(name, state)
                                 for name, state in modem_rows(BIG_PAGE_ROWS))
        return (BANNER + test_scan.SEGMENT_LINE + len(OVER_CAP_HOSTS) * CONNECTION_REFUSED[0]
                + ("ip: %s%d   端口:8060已启动  队列：%s\n"
                   % (test_scan.SEGMENT, BIG_PAGE_HOST, BIG_PAGE_QUEUE)).encode()
                + big_page_lines.encode() + b"\n" + control_page_report(shown)
                + len(BROKEN_PAGE_HOSTS) * CONNECTION_REFUSED[0]
                + ("ip: %s%d  端口:8060已启动  队列：3\n" % (test_scan.SEGMENT, PROBE_FLOOD_HOST)).encode()
                + (test_scan.modem_line("modem1", "Started") + test_scan.modem_line("newmodem2", "Stopped")
                   + "\n").encode()
                + test_scan.SCAN_FINISHED + test_scan.PROMPT)

    def test_on_a_pipe_every_modem_row_is_reported_with_the_bytes_the_server_sent(self):
        self.assertGreater(len(big_page()), 5 * 1000 * 1000)
        self.assertLargeRun(self.on_pipe, stdout=self.STDOUT,
                            stderr=self.report(lambda control: control), returncode=0)
        self.assertLess(self.on_pipe.peak_kib, SMALL_PEAK_KIB)

    def test_on_a_terminal_the_servers_control_characters_are_replacement_characters(self):
        self.assertLargeRun(self.on_terminal, stdout=self.STDOUT,
                            stderr=self.report(lambda control: "\ufffd"), returncode=0)

    def test_with_standard_input_closed_the_prompt_reads_an_empty_input(self):
        self.assertLargeRun(self.without_stdin, stdout=self.STDOUT,
                            stderr=self.report(lambda control: control), returncode=0)


class MalformedBodyTest(HostileTestCase):
    """Each body runs twice: with the channel it is printed on a pipe, which
    gets the bytes the server sent, and on a terminal, which gets every
    control character but tab, line feed and carriage return as U+FFFD."""

    def test_send_replies_with_nul_bytes_bad_utf8_lone_ends_and_controls(self):
        cases = [
            # body, standard output on a pipe, on a terminal where it differs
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
            (b"<a>\033[2J\033]0;owned\007</a><b>\x01\x08\x1f\x7f</b>",
             b"<a>\033[2J\033]0;owned\007</a>\n<b>\x01\x08\x1f\x7f</b>",
             b"<a>" + REPLACEMENT + b"[2J" + REPLACEMENT + b"]0;owned" + REPLACEMENT + b"</a>\n<b>"
             + REPLACEMENT * 4 + b"</b>"),
            # C1 controls (U+0080 to U+009F), and the characters on either side of them.
            ("<a>\u009b2J\u0085~\u00a0é</a>".encode(), "<a>\u009b2J\u0085~\u00a0é</a>".encode(),
             "<a>\ufffd2J\ufffd~\u00a0é</a>".encode()),
            (b"<a>\t\r\n</a><b>\r</b>", b"<a>\t\r\n</a>\n<b>\r</b>"),
            # A control between ">" and "<" keeps them apart on both.
            (b"<a>\033<b>", b"<a>\033<b>", b"<a>" + REPLACEMENT + b"<b>"),
        ]
        for body, stdout, *on_terminal in cases:
            for where, run, shown in (("pipe", send, stdout),
                                      ("terminal", send_on_terminal, (on_terminal or [stdout])[0])):
                with self.subTest(body=body, stdout=where), \
                        on_gateway({"/send": Reply(body=body)}) as gateway:
                    self.assertRun(run(gateway), stdout=shown, stderr=BANNER, returncode=0,
                                   gateway=gateway)

    def test_read_replies_with_nul_bytes_bad_utf8_lone_ends_and_controls(self):
        first = message(b"1")
        controls = b"%1B[2J%1B%5D0;owned%07%7F%C2%9B%C2%85"
        cases = [
            # name, reply, standard output, standard error after the banner on
            # a pipe, and on a terminal where it differs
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
            ("lone < at the very end", read_reply(first)[:-len(READ_TAIL)]
             + message(b"2")[:-len(b"</gateway></message>\n")] + b"<",
             b"", printed(b"1") + printed(b"2"), 0),
            ("value running to the very end", read_reply(first)[:-len(READ_TAIL)]
             + message(b"3")[:-len(b"</gateway></message>\n")],
             b"", printed(b"1") + printed(b"3"), 0),
            ("lone ] at the very end", read_reply(first) + b"<text><![CDATA[tail]",
             b"", printed(b"1"), 0),
            ("CDATA running to the very end", read_reply(first) + b"<text><![CDATA[tail",
             b"", printed(b"1"), 0),
            # A NUL is no end of the text, on any channel.
            ("escaped NUL", read_reply(message(b"1", text=b"before%00after%00")),
             b"", printed(b"1", text=b"before" + REPLACEMENT + b"after" + REPLACEMENT), 0),
            ("escaped controls in the text", read_reply(message(b"1", text=controls)),
             b"", printed(b"1", text=b"\033[2J\033]0;owned\007\x7f\xc2\x9b\xc2\x85"), 0,
             printed(b"1", text=REPLACEMENT + b"[2J" + REPLACEMENT + b"]0;owned" + REPLACEMENT * 4)),
            ("escaped tab, carriage return and line feed", read_reply(message(b"1", text=b"a%09b%0Dc%0Ad")),
             b"", printed(b"1", text=b"a\tb\rc\nd"), 0),
            ("raw controls in the other five fields",
             read_reply(message(b"7\033[8m", sender=b"1\x07", gateway=b"modem1\x1b[2J\x9b")),
             b"", printed(b"7\033[8m", sender=b"1\x07", gateway=b"modem1\x1b[2J" + REPLACEMENT), 0,
             printed(b"7" + REPLACEMENT + b"[8m", sender=b"1" + REPLACEMENT,
                     gateway=b"modem1" + REPLACEMENT + b"[2J" + REPLACEMENT)),
        ]
        for name, reply, stdout, stderr, returncode, *on_terminal in cases:
            routes = {"/": Reply(body=root_page()), "/read": Reply(body=reply)}
            for where, run, shown in (("pipe", read, stderr),
                                      ("terminal", read_on_terminal, (on_terminal or [stderr])[0])):
                with self.subTest(name, stderr=where), on_gateway(routes) as gateway:
                    self.assertRun(run(gateway), stdout=stdout, stderr=BANNER + shown,
                                   returncode=returncode, gateway=gateway)


if __name__ == "__main__":
    unittest.main()
