"""The read's output over many messages, byte for byte, in each setting that
changes how the debug channel writes it.

Replies of 1,000 and 10,000 messages of every kind the scanner meets (Chinese
text, escaped and as it is, bytes that are not UTF-8, an escaped NUL,
control characters, empty values, a message that never completes and runs
together with the next one) are read in the C.UTF-8 and the C locale, with a
message pattern that shows each message's type and category, with the debug
channel switched off by Qt's logging rules, and with both channels in one
file.  Every run must give the expected bytes on both channels and status 0;
a rejected reply must give its pair, in order, in the one file."""

import tempfile
import unittest

from harness import (BANNER, COLOUR, GREEN, INVALID_PASSWORD, RESET, Reply, StandIn, TavrinTestCase,
                     run_tavrin)

from pages import root_page  # noqa: E402  (tests/gateway is on the path via harness)
from replies import RECEIVED, SENDER, SENT, message, printed, read_reply  # noqa: E402

PREFIX = "127.0.10."
REPLACEMENT = "\ufffd".encode()

# The banner as its two messages: its second carries a line feed of its own.
_NOTICE = (" " * 17 + "--------    Copyright (C) Varnel. All rights reserved. "
           + "http://www.varnel.example    ---------\n")
BANNER_MESSAGES = [(" " * 30 + "Varnel软件中间件测试工具V1.53").encode(),
                   (GREEN + " " + _NOTICE + " " + RESET if COLOUR else _NOTICE).encode()]
assert b"".join(line + b"\n" for line in BANNER_MESSAGES) == BANNER

WRONG_PASSWORD = (b"<response><messages></messages><error_description>Invalid password."
                  b"</error_description></response>")


def kinds(n):
    """The messages of kind n % 9 with the number n, as the reply carries
    them, and the lines tavrin prints for them."""
    number = b"%d" % n
    kind = n % 9
    if kind == 0:
        return message(number), printed(number)
    if kind == 1:
        return (message(number, text="%E4%BD%A0%E5%A5%BD%2C%20" + str(n)),
                printed(number, text="你好, %d" % n))
    if kind == 2:
        return message(number, text="你好 raw"), printed(number, text="你好 raw")
    if kind == 3:
        return (message(number, text=b"caf\xe9 \xff", sender=b"1\x80"),
                printed(number, text=b"caf" + REPLACEMENT + b" " + REPLACEMENT,
                        sender=b"1" + REPLACEMENT))
    if kind == 4:
        return (message(number, text="%FFok%C3a%00z"),
                printed(number, text=REPLACEMENT + b"ok" + REPLACEMENT + b"a" + REPLACEMENT + b"z"))
    if kind == 5:
        return (message(number, text="%1B[2J%07bell", gateway=b"modem\x1b[8m"),
                printed(number, text=b"\x1b[2J\x07bell", gateway=b"modem\x1b[8m"))
    if kind == 6:
        return message(number, sender="", text=""), printed(number, sender="", text="")
    if kind == 7:
        # No gateway: its values run together with the next message's.
        return (message(number, gateway="") + message(b"0" + number),
                printed(number + b"0" + number, sent=SENT + SENT, received=RECEIVED + RECEIVED,
                        sender=SENDER + SENDER, text="hellohello"))
    return message(number, text="line%0Abreak%09tab"), printed(number, text="line\nbreak\ttab")


class ReadOutputTest(TavrinTestCase):
    def run_read(self, gateway, environment=None, **kw):
        return run_tavrin(["-h", gateway.host, "sms", "read"], environment=environment,
                          timeout=300, **kw)

    def test_many_messages_of_every_kind_in_every_setting_of_the_debug_channel(self):
        for count in (1000, 10000):
            body, record_messages = self.records(count)
            routes = {"/": Reply(body=root_page()), "/read": Reply(body=body)}
            stderr = BANNER + b"".join(record + b"\n" for record in record_messages)
            pattern = b"".join(b"debug default: " + text + b"\n"
                               for text in BANNER_MESSAGES + record_messages)
            settings = [
                ("C.UTF-8", {}, stderr),
                ("C", {"LC_ALL": "C"}, stderr),
                ("a pattern of type and category",
                 {"QT_MESSAGE_PATTERN": "%{type} %{category}: %{message}"}, pattern),
                ("debug messages off", {"QT_LOGGING_RULES": "default.debug=false"}, b""),
            ]
            with StandIn.on_free_address(PREFIX, routes=routes) as gateway:
                for name, environment, expected in settings:
                    with self.subTest(messages=count, setting=name):
                        self.assertRun(self.run_read(gateway, environment), stdout=b"",
                                       stderr=expected, returncode=0)
                with self.subTest(messages=count, setting="both channels in one file"):
                    self.assertRun(self.run_into_one_file(gateway), stdout=stderr, stderr=None,
                                   returncode=0)

    def test_a_rejected_reply_gives_its_pair_in_order_in_one_file(self):
        routes = {"/": Reply(body=root_page()), "/read": Reply(body=WRONG_PASSWORD)}
        with StandIn.on_free_address(PREFIX, routes=routes) as gateway:
            self.assertRun(self.run_into_one_file(gateway),
                           stdout=BANNER + INVALID_PASSWORD[0] + INVALID_PASSWORD[1], stderr=None,
                           returncode=255)

    def run_into_one_file(self, gateway):
        """The read with standard output and standard error in one file, as
        >file 2>&1 gives them; the Result holds the file in place of stdout."""
        with tempfile.TemporaryFile() as both:
            result = self.run_read(gateway, stdout=both, stderr=both)
            both.seek(0)
            return result._replace(stdout=both.read())

    @staticmethod
    def records(count):
        """The reply and the messages its records make, each message its text
        without the handler's line feed."""
        parts, record_messages = [], []
        for n in range(count):
            part, shown = kinds(n)
            parts.append(part)
            record_messages += six_messages(shown)
        # A NUL ends the body: the message after it is never seen.
        body = read_reply(*parts)[:-len(b"</messages>\n</response>\n")] + b"\0" + message(b"999999")
        return body, record_messages


LABELS = tuple(label.encode() for label in ("短信编号:", "发送时间:", "接收时间:", "发送号码:",
                                            "发送设备:", "短信内容:"))


def six_messages(shown):
    """The six messages of one record's printed lines: each starts with its
    label, so a line feed inside a value stays in its message."""
    messages = []
    for line in shown[:-1].split(b"\n"):
        if messages and not any(line.startswith(label + b" ") for label in LABELS):
            messages[-1] += b"\n" + line
        else:
            messages.append(line)
    assert len(messages) == 6, shown
    return messages


if __name__ == "__main__":
    unittest.main()
