"""The send path end to end: argument checks, the request, the reply."""

import unittest

from harness import (BANNER, CONNECTION_REFUSED, INCORRECT_PARAMETERS, RECIPIENTS_EMPTY,
                     RECIPIENTS_INVALID, Reply, SEND_GATEWAY_INVALID, StandIn, TavrinTestCase,
                     run_tavrin, unused_port)

import demo  # noqa: E402  (tests/gateway is on the path once harness is imported)
from gateway import parse_target  # noqa: E402

# Each test here that needs port 8060 takes its own address under this prefix.
PREFIX = "127.0.2."


REPLY = b'<?xml version="1.0"?><response><code>0</code><description>Sent</description></response>'
PRINTED = (b'<?xml version="1.0"?>\n<response>\n<code>0</code>\n'
           b'<description>Sent</description>\n</response>')


class RejectedSendTest(TavrinTestCase):
    def test_argument_forms_that_are_not_a_send(self):
        for args in (["Help"], ["-mabc"], ["13800000001"], ["a", "b", "c", "d"]):
            with self.subTest(args=args):
                self.assertRun(run_tavrin(args), stdout=INCORRECT_PARAMETERS[1],
                               stderr=BANNER + INCORRECT_PARAMETERS[0], returncode=255)

    def test_rejected_values_print_their_pair_and_send_nothing(self):
        cases = [
            (["+555", "hi", "Modem1"], SEND_GATEWAY_INVALID),
            (["", "hi"], RECIPIENTS_EMPTY),
            (["+8613800000001", "hi"], RECIPIENTS_INVALID),
        ]
        with StandIn.on_free_address(PREFIX) as gateway:
            for args, (stderr, stdout) in cases:
                with self.subTest(args=args):
                    result = run_tavrin(["-h", gateway.host] + args)
                    self.assertRun(result, stdout=stdout, stderr=BANNER + stderr, returncode=255,
                                   gateway=gateway, requests=[])


class SendTest(TavrinTestCase):
    def test_request_line_and_reply(self):
        cases = [
            (["-m", "pw", "1;2:3", "hi there"],
             "GET /send?password=pw&recipient=1,2,3&text=hi%20there&encoding=U HTTP/1.1"),
            (["-m", "pw", "555", "a&b+c\\n%0A", "newmodem2"],
             "GET /send?password=pw&recipient=555&text=a%26b%2Bc%0A%250A&encoding=U"
             "&gateway=newmodem2 HTTP/1.1"),
        ]
        for args, request in cases:
            with self.subTest(args=args), \
                    StandIn.on_free_address(PREFIX, routes={"/send": Reply(body=REPLY)}) as gateway:
                result = run_tavrin(["-h", gateway.host] + args)
                self.assertRun(result, stdout=PRINTED, stderr=BANNER, returncode=0,
                               gateway=gateway, requests=[request])

    def test_password_and_gateway_reach_the_server_as_typed(self):
        password = "a&b=c#d%41 \\n\u00e9"
        gateway_id = "modem#1&x=%2"
        with StandIn.on_free_address(PREFIX, routes={"/send": Reply(body=b"<ok/>")}) as gateway:
            result = run_tavrin(["-h", gateway.host, "-m", password, "555", "hi", gateway_id])
            self.assertRun(result, stdout=b"<ok/>", stderr=BANNER, returncode=0, gateway=gateway)
            self.assertEqual(len(gateway.requests), 1)
            path, query = parse_target(gateway.requests[0].split(" ")[1])
        self.assertEqual(query, {"password": password, "recipient": "555", "text": "hi",
                                 "encoding": "U", "gateway": gateway_id})

    def test_an_empty_reply_prints_nothing(self):
        with StandIn.on_free_address(PREFIX, routes={"/send": Reply(body=b"")}) as gateway:
            self.assertRun(run_tavrin(["-h", gateway.host, "555", "hi"]), stdout=b"",
                           stderr=BANNER, returncode=0, gateway=gateway)


class FailedSendTest(TavrinTestCase):
    def assertRefused(self, gateway, args):
        self.assertRun(run_tavrin(["-h", gateway.host] + args), stdout=CONNECTION_REFUSED[1],
                       stderr=BANNER + CONNECTION_REFUSED[0], returncode=255, gateway=gateway)

    def test_nothing_listening_on_the_port(self):
        with StandIn.on_free_address(PREFIX) as gateway:
            self.assertRefused(gateway, ["-p", str(unused_port(gateway.host)), "555", "hi"])
            self.assertEqual(gateway.requests, [])

    def test_http_error_status_hides_the_body(self):
        routes = {"/send": Reply(status=500, body=b"<error>internal</error>")}
        with StandIn.on_free_address(PREFIX, routes=routes) as gateway:
            self.assertRefused(gateway, ["555", "hi"])
            self.assertEqual(len(gateway.requests), 1)

    def test_a_server_that_never_answers_is_given_up(self):
        with StandIn.on_free_address(PREFIX, routes={"/send": Reply(never=True)}) as gateway:
            self.assertRefused(gateway, ["555", "hi"])


class DemoSendTest(TavrinTestCase):
    def test_the_demo_gateway_queues_a_message_to_two_numbers(self):
        with StandIn.on_free_address(PREFIX, routes=demo.routes("pw"),
                                     default=demo.NOT_FOUND) as server:
            result = run_tavrin(["-h", server.host, "-m", "pw", "13800000001,13800000002",
                                 "Hello from Tavrin"])
            wrong = run_tavrin(["-h", server.host, "-m", "pw2", "13800000001", "hi"])
        self.assertRun(result, stderr=BANNER, returncode=0, stdout=(
            b'<?xml version="1.0" encoding="UTF-8"?>\n<response>\n<error_code>0</error_code>\n'
            b'<error_description>Message queued.</error_description>\n'
            b'<recipients>2</recipients>\n<message_id>101</message_id>\n</response>'))
        self.assertRun(wrong, stderr=BANNER, returncode=0, stdout=(
            b'<?xml version="1.0" encoding="UTF-8"?>\n<response>\n<error_code>1</error_code>\n'
            b'<error_description>Invalid password.</error_description>\n</response>'))


if __name__ == "__main__":
    unittest.main()
