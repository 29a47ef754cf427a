"""The read path end to end: forms, probe, root page, read request, messages."""

import unittest

from harness import (BANNER, CONNECTION_REFUSED, COUNT_INVALID, INVALID_PASSWORD, NO_MESSAGES,
                     PROBE_FAILED, READ_GATEWAY_INVALID, READ_INCORRECT_PARAMETERS, Reply,
                     SERVER_NOT_FOUND, StandIn, TavrinTestCase, run_tavrin, unused_port)

import demo  # noqa: E402  (tests/gateway is on the path once harness is imported)
from gateway import parse_target  # noqa: E402
from pages import root_page  # noqa: E402
from replies import message, printed, read_reply  # noqa: E402

# Each test here that needs port 8060 takes its own address under this prefix.
PREFIX = "127.0.3."

ROOT = "GET / HTTP/1.1"

# Long enough to be scanned, with no message in it.
EMPTY_READ = read_reply(b" " * 200)
INVALID_PASSWORD_REPLY = (b'<?xml version="1.0"?><response><error_description>Invalid password.'
                          b'</error_description><messages></messages></response>' + b" " * 200)


def gateway_with(read, root=None):
    routes = {"/": root or Reply(body=root_page()), "/read": read}
    return StandIn.on_free_address(PREFIX, routes=routes)


class ReadTest(TavrinTestCase):
    def test_several_messages_print_six_lines_each(self):
        body = read_reply(
            message("1", "13800000003", "Hello%20world%21", "modem1"),
            message("2", "+8613800000004", "%E4%BD%A0%E5%A5%BD%EF%BC%8C50%25", "newmodem2"),
            message("3", "13800000005", "raw 你好", "modem1"))
        with gateway_with(Reply(body=body)) as gateway:
            result = run_tavrin(["-h", gateway.host, "-m", "pw", "sms", "read"])
        self.assertRun(result, stdout=b"", returncode=0, gateway=gateway,
                       requests=[ROOT, "GET /read?password=pw HTTP/1.1"],
                       stderr=BANNER + printed("1", "13800000003", "Hello world!", "modem1")
                       + printed("2", "", "你好，50%", "newmodem2")
                       + printed("3", "13800000005", "raw 你好", "modem1"))

    def test_forms_give_their_read_urls(self):
        cases = [
            ([], "/read?password=pw"),
            (["5"], "/read?password=pw&count=5"),
            ([""], "/read?password=pw&count="),
            (["5", "modem1"], "/read?password=pw&gateway=modem1&count=5"),
            (["0", "x modem%1"], "/read?password=pw&gateway=x%20modem%251&count=0"),
        ]
        for words, target in cases:
            with self.subTest(words=words), gateway_with(Reply(body=EMPTY_READ)) as gateway:
                result = run_tavrin(["-h", gateway.host, "-m", "pw", "sms", "read"] + words)
                self.assertRun(result, stdout=b"", stderr=BANNER, returncode=0, gateway=gateway,
                               requests=[ROOT, "GET %s HTTP/1.1" % target])

    def test_password_reaches_the_server_as_typed(self):
        password = "a&b=c#d%41 \\n\u00e9"
        with gateway_with(Reply(body=EMPTY_READ)) as gateway:
            result = run_tavrin(["-h", gateway.host, "-m", password, "sms", "read", "3", "modem1"])
        self.assertRun(result, stdout=b"", stderr=BANNER, returncode=0, gateway=gateway)
        self.assertEqual(parse_target(gateway.requests[-1].split(" ")[1]),
                         ("/read", {"password": password, "gateway": "modem1", "count": "3"}))

    def test_a_root_page_that_fails_is_passed_over(self):
        body = read_reply(message("9", "555", "ok", "modem1"))
        with gateway_with(Reply(body=body), root=Reply(status=404, body=root_page())) as gateway:
            result = run_tavrin(["-h", gateway.host, "-m", "pw", "sms", "read"])
        self.assertRun(result, stdout=b"", returncode=0, gateway=gateway,
                       stderr=BANNER + printed("9", "555", "ok", "modem1"),
                       requests=[ROOT, "GET /read?password=pw HTTP/1.1"])

    def test_probe_and_requests_use_the_port_option(self):
        body = read_reply(message("4", "555", "ok", "modem1"))
        with StandIn.on_free_address(PREFIX) as options_probe, \
                StandIn(options_probe.host, 0, routes={"/": Reply(body=root_page()),
                                                       "/read": Reply(body=body)}) as gateway:
            result = run_tavrin(["-h", gateway.host, "-p", str(gateway.port), "sms", "read"])
        self.assertRun(result, stdout=b"", returncode=0, gateway=gateway,
                       stderr=BANNER + printed("4", "555", "ok", "modem1"))
        self.assertEqual(len(gateway.requests), 2)
        self.assertEqual((options_probe.connections, options_probe.requests), (1, []))


class RejectedReadTest(TavrinTestCase):
    def test_argument_checks_end_the_run_before_any_connection(self):
        cases = [
            (["12a"], COUNT_INVALID),
            (["\u0663"], COUNT_INVALID),
            (["5", "Modem1"], READ_GATEWAY_INVALID),
            (["x5", "abc"], READ_GATEWAY_INVALID),
            (["1", "modem1", "extra"], READ_INCORRECT_PARAMETERS),
        ]
        for words, (stderr, stdout) in cases:
            with self.subTest(words=words), gateway_with(Reply(body=EMPTY_READ)) as gateway:
                result = run_tavrin(["-h", gateway.host, "sms", "read"] + words)
                self.assertRun(result, stdout=stdout, stderr=BANNER + stderr, returncode=255,
                               gateway=gateway, requests=[])
            self.assertEqual(gateway.connections, 1, "only the -h probe")

    def test_a_port_that_names_no_tcp_port_is_not_probed(self):
        for port in ("70000", ""):
            with self.subTest(port=port), gateway_with(Reply(body=EMPTY_READ)) as gateway:
                result = run_tavrin(["-h", gateway.host, "-p", port, "sms", "read"])
                self.assertRun(result, stdout=PROBE_FAILED[1], stderr=BANNER + PROBE_FAILED[0],
                               returncode=255, gateway=gateway, requests=[])
            self.assertEqual(gateway.connections, 1, "only the -h probe")

    def test_a_port_where_nothing_listens_fails_the_probe(self):
        with gateway_with(Reply(body=EMPTY_READ)) as gateway:
            port = unused_port(gateway.host)
            result = run_tavrin(["-h", gateway.host, "-p", str(port), "sms", "read"])
        self.assertRun(result, stdout=PROBE_FAILED[1], stderr=BANNER + PROBE_FAILED[0],
                       returncode=255, gateway=gateway, requests=[])

    def test_a_root_page_without_the_marker_stops_before_the_read(self):
        root = Reply(body=root_page(marker=False))
        with gateway_with(Reply(body=EMPTY_READ), root=root) as gateway:
            result = run_tavrin(["-h", gateway.host, "sms", "read"])
        self.assertRun(result, stdout=SERVER_NOT_FOUND[1], stderr=BANNER + SERVER_NOT_FOUND[0],
                       returncode=255, gateway=gateway, requests=[ROOT])

    def test_replies_that_are_rejected(self):
        cases = [
            (INVALID_PASSWORD_REPLY, INVALID_PASSWORD),
            (b"<messages>" + b"<error_description>Invalid password.</error_description>",
             INVALID_PASSWORD),
            (read_reply(), NO_MESSAGES),
            (b"<response><message_id>1</message_id>" + b" " * 300, SERVER_NOT_FOUND),
        ]
        for body, (stderr, stdout) in cases:
            with self.subTest(body=body), gateway_with(Reply(body=body)) as gateway:
                result = run_tavrin(["-h", gateway.host, "-m", "pw", "sms", "read"])
                self.assertRun(result, stdout=stdout, stderr=BANNER + stderr, returncode=255,
                               gateway=gateway, requests=[ROOT, "GET /read?password=pw HTTP/1.1"])

    def test_a_failed_read_request_is_refused(self):
        with gateway_with(Reply(status=500, body=EMPTY_READ)) as gateway:
            result = run_tavrin(["-h", gateway.host, "sms", "read"])
        self.assertRun(result, stdout=CONNECTION_REFUSED[1], stderr=BANNER + CONNECTION_REFUSED[0],
                       returncode=255, gateway=gateway)
        self.assertEqual(len(gateway.requests), 2)


class DemoReadTest(TavrinTestCase):
    def test_the_demo_gateway_answers_with_its_stored_messages(self):
        messages = {fields["number"]: printed(**fields) for fields in demo.MESSAGES}
        cases = [
            (["-m", "pw", "sms", "read"], 0, messages["1"] + messages["2"] + messages["3"], b""),
            (["-m", "pw", "sms", "read", "1"], 0, messages["1"], b""),
            (["-m", "pw", "sms", "read", "", "newmodem2"], 0, messages["2"], b""),
            (["-m", "pw", "sms", "read", "", "modem9"], 255, NO_MESSAGES[0], NO_MESSAGES[1]),
            (["-m", "nope", "sms", "read"], 255, INVALID_PASSWORD[0], INVALID_PASSWORD[1]),
        ]
        with StandIn.on_free_address(PREFIX, routes=demo.routes("pw"),
                                     default=demo.NOT_FOUND) as server:
            for args, returncode, stderr, stdout in cases:
                with self.subTest(args=args):
                    result = run_tavrin(["-h", server.host] + args)
                    self.assertRun(result, stdout=stdout, stderr=BANNER + stderr,
                                   returncode=returncode, gateway=server)


if __name__ == "__main__":
    unittest.main()
