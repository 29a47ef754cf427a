"""The banner, the option loop and the options-only run, end to end."""

import unittest

from harness import (ADDRESS_NOT_FOUND, BANNER, INCORRECT_PARAMETERS, INVALID_ADDRESS,
                     INVALID_OPTION, INVALID_PORT, StandIn, TavrinTestCase, invalid_option,
                     missing_argument, run_tavrin)


# Each test here that needs port 8060 takes its own address under this prefix.
PREFIX = "127.0.1."
# Nothing ever listens here.
SILENT_ADDRESS = "127.0.8.1"


class FailureReportTest(TavrinTestCase):
    def assertReport(self, args, message_pair, gateway=None):
        result = run_tavrin(args)
        self.assertRun(result, stderr=BANNER + message_pair[0], stdout=message_pair[1],
                       returncode=255, gateway=gateway)


class OptionsOnlyTest(FailureReportTest):
    def test_accepted_options_without_arguments_are_incorrect_parameters(self):
        for args in (["-m", "abc"], ["-m", ""], ["-m", "a", "-m", "b"], ["-p", "8060"],
                     ["-p", ""], ["-p", "0"], ["-p", "9" * 40], ["-p", "1", "-m", "x"]):
            with self.subTest(args=args):
                self.assertReport(args, INCORRECT_PARAMETERS)


class OptionRejectionTest(TavrinTestCase):
    def test_rejected_letters_print_both_lines_on_stderr_only(self):
        cases = [
            (["-d"], b""),
            (["-dx"], b""),
            (["-m", "x", "-d"], b""),
            (["555", "hi", "-d"], b""),
            (["-x"], invalid_option(b"x")),
            (["-xd"], invalid_option(b"x")),
            (["--help"], invalid_option(b"-")),
            (["-h"], missing_argument(b"h")),
            (["-p"], missing_argument(b"p")),
            (["-m", "x", "-m"], missing_argument(b"m")),
        ]
        for args, diagnostic in cases:
            with self.subTest(args=args):
                self.assertRun(run_tavrin(args), stderr=BANNER + diagnostic + INVALID_OPTION,
                               stdout=b"", returncode=255)


class PortTest(FailureReportTest):
    def test_port_with_a_byte_that_is_not_a_digit_is_illegal(self):
        for port in ("1a", "+1", "-1", " 1", "1 ", "8060x", "٣", "８０６０"):
            with self.subTest(port=port):
                self.assertReport(["-p", port], INVALID_PORT)

    def test_a_bad_port_before_the_address_stops_before_the_probe(self):
        with StandIn.on_free_address(PREFIX) as gateway:
            self.assertReport(["-p", "1a", "-h", gateway.host], INVALID_PORT, gateway)
        self.assertEqual(gateway.connections, 0)

    def test_an_address_before_a_bad_port_is_probed_first(self):
        with StandIn.on_free_address(PREFIX) as gateway:
            self.assertReport(["-h", gateway.host, "-p", "1a"], INVALID_PORT, gateway)
        self.assertEqual(gateway.connections, 1)


class AddressTest(FailureReportTest):
    def test_addresses_that_fail_the_check(self):
        for host in ("256.1.1.1", "1.2.3.256", "1.2.3.4.5", "1..2", ".1.2.3", ".", "1.2.3..",
                     "..", "9" * 30, "1.2.3." + "9" * 30, "127.0.0.1 ", " 127.0.0.1",
                     "127.0.0.1:8060", "-p", "a.b.c.d", "１.2.3.4"):
            with self.subTest(host=host):
                self.assertReport(["-h", host], INVALID_ADDRESS)

    def test_the_empty_address_is_not_found(self):
        self.assertReport(["-h", ""], ADDRESS_NOT_FOUND)

    def test_an_address_where_nothing_listens_is_not_found(self):
        self.assertReport(["-h", SILENT_ADDRESS], ADDRESS_NOT_FOUND)
        self.assertReport(["-h" + SILENT_ADDRESS, "555", "hi"], ADDRESS_NOT_FOUND)

    def test_an_answering_address_alone_is_incorrect_parameters(self):
        with StandIn.on_free_address(PREFIX) as gateway:
            for args in (["-h", gateway.host], ["-h", gateway.host, "-p", "81"],
                         ["-p", "81", "-h", gateway.host], ["-m", "x", "-h", gateway.host],
                         ["-h", gateway.host + "."]):
                with self.subTest(args=args):
                    self.assertReport(args, INCORRECT_PARAMETERS, gateway)
        # One probe per run, on port 8060 whatever -p says, and no request.
        self.assertEqual(gateway.connections, 5)
        self.assertEqual(gateway.requests, [])

    def test_every_address_given_is_probed(self):
        with StandIn.on_free_address(PREFIX) as gateway:
            self.assertReport(["-h", gateway.host, "-h", SILENT_ADDRESS], ADDRESS_NOT_FOUND,
                              gateway)
        self.assertEqual(gateway.connections, 1)


if __name__ == "__main__":
    unittest.main()
