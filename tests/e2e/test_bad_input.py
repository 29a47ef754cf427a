"""Bad input, end to end, as one table: every rejected input of the options,
the send forms and the read forms, arguments near the size limit of one
argument (128 KiB), 10,000 recipients, bytes that are not UTF-8 and empty
strings in every position.  Each row either ends with its message pair and
exit status 255, having sent nothing, or is accepted and reaches the stand-in
with exactly the values typed."""

import contextlib
import errno
import unittest

from harness import (ADDRESS_NOT_FOUND, BANNER, CONNECTION_REFUSED, COUNT_INVALID, DEFAULT_PASSWORD,
                     INCORRECT_PARAMETERS, INVALID_ADDRESS, INVALID_OPTION, INVALID_PORT,
                     PROBE_FAILED, READ_GATEWAY_INVALID, READ_INCORRECT_PARAMETERS,
                     RECIPIENTS_EMPTY, RECIPIENTS_INVALID, Reply, SEND_GATEWAY_INVALID, StandIn,
                     TavrinTestCase, invalid_option, missing_argument, run_tavrin)

from gateway import parse_target  # noqa: E402  (tests/gateway is on the path via harness)
from pages import root_page  # noqa: E402
from replies import message, printed, read_reply  # noqa: E402

# The stand-in of this file takes an address under this prefix, on port 8060.
PREFIX = "127.0.6."
# Nothing ever listens here.
SILENT = "127.0.8.6"
# Stands for the stand-in's address in the argument lists below.
HOST = object()


SEND_REPLY = b"<ok/>"
READ_REPLY = read_reply(message("7", text="hi"))
READ_PRINTED = printed("7", text="hi")

KB120 = 120 * 1000
# 10,000 numbers of 11 digits and their separators: also an argument of 120 KB.
TEN_THOUSAND = b",".join([b"13800000000"] * 10000)
ESCAPED_BYTES = b"@#$%^&+\n" * (KB120 // 8)
REPLACEMENT = "\ufffd".encode()


class Expect:
    """What one row must give: output, status and what reached the stand-in."""

    def __init__(self, stdout, stderr, returncode, requests):
        self.stdout, self.stderr, self.returncode = stdout, stderr, returncode
        self.requests = requests  # [(path, {key: bytes})]


def rejected(message_pair):
    return Expect(message_pair[1], BANNER + message_pair[0], 255, [])


def send_refused():
    return Expect(CONNECTION_REFUSED[1], BANNER + CONNECTION_REFUSED[0], 255, [])


def option_rejected(diagnostic=b""):
    return Expect(b"", BANNER + diagnostic + INVALID_OPTION, 255, [])


def sent(recipients, text, gateway=None, password=DEFAULT_PASSWORD):
    query = {"password": password, "recipient": recipients, "text": text, "encoding": b"U"}
    if gateway is not None:
        query["gateway"] = gateway
    return Expect(SEND_REPLY, BANNER, 0, [("/send", query)])


def read(count=None, gateway=None, password=DEFAULT_PASSWORD):
    query = {"password": password}
    if gateway is not None:
        query["gateway"] = gateway
    if count is not None:
        query["count"] = count
    return Expect(b"", BANNER + READ_PRINTED, 0, [("/", {}), ("/read", query)])


H = ["-h", HOST]

TABLE = [
    # The option loop.
    (["-d"], option_rejected()),
    (H + ["-d", "555", "hi"], option_rejected()),
    (["-x", "555", "hi"], option_rejected(invalid_option(b"x"))),
    ([b"-\xff", "555", "hi"], option_rejected(invalid_option(b"\xff"))),
    (["--help"], option_rejected(invalid_option(b"-"))),
    (["555", "hi", "-h"], option_rejected(missing_argument(b"h"))),
    (["555", "hi", "-p"], option_rejected(missing_argument(b"p"))),
    (["555", "hi", "-m"], option_rejected(missing_argument(b"m"))),
    (["-p", "+8060", "555", "hi"], rejected(INVALID_PORT)),
    (["-p", "80 60", "555", "hi"], rejected(INVALID_PORT)),
    (["-p", b"80\xff", "555", "hi"], rejected(INVALID_PORT)),
    (["-p", "\uff18\uff10\uff16\uff10", "555", "hi"], rejected(INVALID_PORT)),
    (["-p", "x", "-h", SILENT, "555", "hi"], rejected(INVALID_PORT)),
    (["-h", "256.1.1.1", "555", "hi"], rejected(INVALID_ADDRESS)),
    (["-h", "1.2.3.256", "555", "hi"], rejected(INVALID_ADDRESS)),
    (["-h", "1.2.3.4.5", "555", "hi"], rejected(INVALID_ADDRESS)),
    (["-h", "1..2", "555", "hi"], rejected(INVALID_ADDRESS)),
    (["-h", ".1.2.3", "555", "hi"], rejected(INVALID_ADDRESS)),
    (["-h", ".", "555", "hi"], rejected(INVALID_ADDRESS)),
    (["-h", "1.2.3..", "555", "hi"], rejected(INVALID_ADDRESS)),
    (["-h", "127.0.0.1 ", "555", "hi"], rejected(INVALID_ADDRESS)),
    (["-h", "localhost", "555", "hi"], rejected(INVALID_ADDRESS)),
    (["-h", "::1", "555", "hi"], rejected(INVALID_ADDRESS)),
    (["-h", "-p", "8060", "555", "hi"], rejected(INVALID_ADDRESS)),
    (["-h", b"127.0.0.\xff", "555", "hi"], rejected(INVALID_ADDRESS)),
    (["-h", "9" * 40, "555", "hi"], rejected(INVALID_ADDRESS)),
    (["-h", "1." + "9" * KB120, "555", "hi"], rejected(INVALID_ADDRESS)),
    (["-h", "", "555", "hi"], rejected(ADDRESS_NOT_FOUND)),
    (["-h", SILENT, "555", "hi"], rejected(ADDRESS_NOT_FOUND)),
    (H + ["-h", SILENT, "555", "hi"], rejected(ADDRESS_NOT_FOUND)),
    # The dispatch.
    (H, rejected(INCORRECT_PARAMETERS)),
    (H + ["-m", "x", "-p", "8060"], rejected(INCORRECT_PARAMETERS)),
    (["-mabc"], rejected(INCORRECT_PARAMETERS)),
    (H + ["Help"], rejected(INCORRECT_PARAMETERS)),
    (H + [""], rejected(INCORRECT_PARAMETERS)),
    (H + ["sms"], rejected(INCORRECT_PARAMETERS)),
    # The send forms, their checks in order.
    (H + ["a", "b", "c", "d"], rejected(INCORRECT_PARAMETERS)),
    (H + ["555", "hi", "Modem1"], rejected(SEND_GATEWAY_INVALID)),
    (H + ["555", "hi", "xmodem1"], rejected(SEND_GATEWAY_INVALID)),
    (H + ["555", "hi", "mode"], rejected(SEND_GATEWAY_INVALID)),
    (H + ["555", "hi", ""], rejected(SEND_GATEWAY_INVALID)),
    (H + ["555", "hi", b"\xffmodem1"], rejected(SEND_GATEWAY_INVALID)),
    (H + ["", "hi", "Modem1"], rejected(SEND_GATEWAY_INVALID)),
    (H + ["", "sms", "read"], rejected(SEND_GATEWAY_INVALID)),
    (H + ["", "hi"], rejected(RECIPIENTS_EMPTY)),
    (H + ["", ""], rejected(RECIPIENTS_EMPTY)),
    (H + ["", "hi", "modem1"], rejected(RECIPIENTS_EMPTY)),
    (H + ["+8613800000000", "hi"], rejected(RECIPIENTS_INVALID)),
    (H + ["555 ", "hi"], rejected(RECIPIENTS_INVALID)),
    (H + ["555-666", "hi"], rejected(RECIPIENTS_INVALID)),
    (H + [b"555\xff", "hi"], rejected(RECIPIENTS_INVALID)),
    (H + ["\u0665\u0665\u0665", "hi"], rejected(RECIPIENTS_INVALID)),
    (H + ["help", "x"], rejected(RECIPIENTS_INVALID)),
    (H + ["sms", "reads"], rejected(RECIPIENTS_INVALID)),
    (H + [b"sms\xff", "read"], rejected(RECIPIENTS_INVALID)),
    (H + [TEN_THOUSAND + b";+1", "hi"], rejected(RECIPIENTS_INVALID)),
    # The send forms, accepted.
    (H + ["555", ""], sent(b"555", b"")),
    (H + [",;:", "hi"], sent(b",,,", b"hi")),
    (H + ["-m", "", "555", "hi"], sent(b"555", b"hi", password=b"")),
    (H + ["-m", b"\xff\xfe", "555", "hi"], sent(b"555", b"hi", password=b"\xff\xfe")),
    (H + ["555", b"caf\xe9"], sent(b"555", b"caf" + REPLACEMENT)),
    (H + ["555", "hi", b"modem\xff"], sent(b"555", b"hi", gateway=b"modem\xff")),
    (H + [TEN_THOUSAND, "hi"], sent(TEN_THOUSAND, b"hi")),
    (H + [TEN_THOUSAND.replace(b",", b";"), "hi", "newmodem2"],
     sent(TEN_THOUSAND, b"hi", gateway=b"newmodem2")),
    (H + ["555", "x" * KB120], sent(b"555", b"x" * KB120)),
    (H + ["555", ESCAPED_BYTES], sent(b"555", ESCAPED_BYTES)),
    (H + ["-m", "p" * KB120, "555", "hi"], sent(b"555", b"hi", password=b"p" * KB120)),
    (H + ["555", "hi", "modem" + "1" * KB120], sent(b"555", b"hi", gateway=b"modem" + b"1" * KB120)),
    # A port that names no TCP port is let through by the option loop; the
    # send refuses it and sends nothing (NO_PORT_SENDS shows where it would
    # have gone).
    (H + ["-p", "9" * KB120, "555", "hi"], Expect(CONNECTION_REFUSED[1], BANNER + CONNECTION_REFUSED[0],
                                                  255, [])),
    (H + ["-p", "", "555", "hi"], send_refused()),
    (H + ["-p", "0", "555", "hi"], send_refused()),
    (H + ["-p", "00000", "555", "hi"], send_refused()),
    (H + ["-p", "65536", "555", "hi"], send_refused()),
    (H + ["-p", str(2 ** 32 + 8060), "555", "hi"], send_refused()),
    (H + ["-p", str(2 ** 64 + 8060), "555", "hi", "modem1"], send_refused()),
    # The read forms, their checks in order.
    (H + ["sms", "read", "1", "modem1", "x"], rejected(READ_INCORRECT_PARAMETERS)),
    (H + ["sms", "read", "5", "Modem1"], rejected(READ_GATEWAY_INVALID)),
    (H + ["sms", "read", "x5", "abc"], rejected(READ_GATEWAY_INVALID)),
    (H + ["sms", "read", "5", ""], rejected(READ_GATEWAY_INVALID)),
    (H + ["sms", "read", "", ""], rejected(READ_GATEWAY_INVALID)),
    (H + ["sms", "read", "5", b"mod\xffem"], rejected(READ_GATEWAY_INVALID)),
    (H + ["sms", "read", "12a"], rejected(COUNT_INVALID)),
    (H + ["sms", "read", "+5"], rejected(COUNT_INVALID)),
    (H + ["sms", "read", " 5"], rejected(COUNT_INVALID)),
    (H + ["sms", "read", b"5\xff"], rejected(COUNT_INVALID)),
    (H + ["sms", "read", "\uff15", "modem1"], rejected(COUNT_INVALID)),
    (H + ["sms", "read", "1" * KB120 + "x"], rejected(COUNT_INVALID)),
    (H + ["-p", "", "sms", "read"], rejected(PROBE_FAILED)),
    (H + ["-p", "0", "sms", "read"], rejected(PROBE_FAILED)),
    (H + ["-p", "65536", "sms", "read"], rejected(PROBE_FAILED)),
    (H + ["-p", "9" * KB120, "sms", "read"], rejected(PROBE_FAILED)),
    # The read forms, accepted.
    (H + ["sms", "read", ""], read(count=b"")),
    (H + ["sms", "read", "", "modem1"], read(count=b"", gateway=b"modem1")),
    (H + ["sms", "read", "5", b"x\xffmodem"], read(count=b"5", gateway=b"x\xffmodem")),
    (H + ["-m", "", "sms", "read"], read(password=b"")),
    (H + ["-m", b"\xc3(", "sms", "read"], read(password=b"\xc3(")),
    (H + ["sms", "read", "1" * KB120], read(count=b"1" * KB120)),
    (H + ["-m", "p" * KB120, "sms", "read"], read(password=b"p" * KB120)),
]


# Typed addresses with parts that lead with a zero, each family tried with
# other numbers until both of its readings are free to listen on (the suites of
# several builds run side by side); every reading is in 127.0.0.0/8.
PADDED = [
    ["127.0.%d.010" % n for n in range(1, 255)],
    ["127.000.%d.012." % n for n in range(1, 255)],
    ["127.%d.010" % n for n in range(1, 255)],
    ["127.0%d%d" % (a, b) for a in range(1, 8) for b in range(8)],
]


def readings(typed):
    """The dotted quad typed stands for, its parts read in decimal, and where
    reading a part with a leading zero as octal would go instead; parts are
    expanded as inet_aton does (a.b is a.0.0.b, a.b.c is a.b.0.c)."""
    parts = typed[:-1].split(".") if typed.endswith(".") else typed.split(".")

    def quad(values):
        return ".".join(str(value) for value in values[:-1] + [0] * (4 - len(values)) + values[-1:])

    return (quad([int(part, 10) for part in parts]),
            quad([int(part, 8) if len(part) > 1 and part.startswith("0") else int(part)
                  for part in parts]))


@contextlib.contextmanager
def stand_ins_on_both_readings(family, routes):
    """The first address of family whose two readings are both free: a
    stand-in answering routes on the decimal one and a silent one on the
    other.  Yields (typed, gateway, elsewhere)."""
    for typed in family:
        decimal, octal = readings(typed)
        try:
            with StandIn(host=decimal, port=8060, routes=routes) as gateway, \
                    StandIn(host=octal, port=8060) as elsewhere:
                yield typed, gateway, elsewhere
                return
        except OSError as error:
            if error.errno != errno.EADDRINUSE:
                raise
    raise OSError(errno.EADDRINUSE, "no free pair of addresses for %s" % family[0])


def resolved(args, host):
    return [host if arg is HOST else arg for arg in args]


def shown(arg):
    """An argument or value as a failing row names it: long ones by size."""
    if arg is HOST:
        return b"HOST"
    text = arg if isinstance(arg, bytes) else str(arg).encode()
    return text if len(text) <= 40 else b"<%d bytes: %s...>" % (len(text), text[:20])


def summary(requests):
    return [(path, {key: shown(value) for key, value in query.items()}) for path, query in requests]


def received(requests):
    """(path, {key: bytes}) for each request line the stand-in saw."""
    result = []
    for line in requests:
        path, query = parse_target(line.split(" ")[1])
        result.append((path, {key: value.encode("utf-8", "surrogateescape")
                              for key, value in query.items()}))
    return result


class DecimalAddressTest(TavrinTestCase):
    def test_the_probes_and_requests_go_where_the_address_reads_in_decimal(self):
        routes = {"/": Reply(body=root_page()), "/send": Reply(body=SEND_REPLY),
                  "/read": Reply(body=READ_REPLY)}
        for family in PADDED:
            for args, expect in ((["555", "hi"], sent(b"555", b"hi")), (["sms", "read"], read())):
                with self.subTest(address=family[0], args=args):
                    with stand_ins_on_both_readings(family, routes) as (typed, gateway, elsewhere):
                        result = run_tavrin(["-h", typed] + args)
                    self.assertRun(result, stdout=expect.stdout, stderr=expect.stderr,
                                   returncode=expect.returncode, gateway=gateway)
                    self.assertEqual(received(gateway.requests), expect.requests)
                    self.assertEqual(elsewhere.connections, 0)


# Port texts that name no TCP port, and the port where the send's URL would
# take each: the default port of an empty one, a large one wrapped at 2^64.
NO_PORT_SENDS = [("", 80), (str(2 ** 64 + 8061), 8061)]


class SendPortTest(TavrinTestCase):
    def test_a_port_text_that_names_no_port_sends_nothing_to_any_port(self):
        for port_text, port in NO_PORT_SENDS:
            with self.subTest(port=port), contextlib.ExitStack() as stack:
                gateway = stack.enter_context(StandIn.on_free_address(PREFIX))
                try:
                    elsewhere = stack.enter_context(StandIn(gateway.host, port))
                except PermissionError:
                    self.skipTest("port %d needs root" % port)
                result = run_tavrin(["-h", gateway.host, "-p", port_text, "555", "hi"])
                self.assertRun(result, stdout=CONNECTION_REFUSED[1],
                               stderr=BANNER + CONNECTION_REFUSED[0], returncode=255)
                elsewhere.stop()
                gateway.stop()
                self.assertEqual(elsewhere.connections, 0)
                # The -h probe, and nothing after it.
                self.assertEqual((gateway.connections, gateway.requests), (1, []))


class BadInputTableTest(TavrinTestCase):
    def test_every_row_ends_with_its_pair_or_reaches_the_gateway_as_typed(self):
        routes = {"/": Reply(body=root_page()), "/send": Reply(body=SEND_REPLY),
                  "/read": Reply(body=READ_REPLY)}
        with StandIn.on_free_address(PREFIX, routes=routes) as gateway:
            for args, expect in TABLE:
                with self.subTest(args=[shown(arg) for arg in args]):
                    del gateway.requests[:]
                    result = run_tavrin(resolved(args, gateway.host))
                    result = result._replace(args=[shown(arg) for arg in args])
                    self.assertRun(result, stdout=expect.stdout, stderr=expect.stderr,
                                   returncode=expect.returncode, gateway=gateway)
                    requests = received(gateway.requests)
                    if requests != expect.requests:
                        self.fail("tavrin %r\nrequests expected %r\nrequests actual   %r"
                                  % (result.args, summary(expect.requests), summary(requests)))


if __name__ == "__main__":
    unittest.main()
