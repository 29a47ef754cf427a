#!/usr/bin/env python3
"""Writes the seed corpora under fuzz/corpus/<target>/ from stand-in replies.

Root pages come from the stand-in gateway's page builder (tests/gateway/
pages.py), read replies from its reply builder (tests/gateway/replies.py),
read and send replies also from its demo gateway (tests/gateway/demo.py), with
a few hand-made replies beside them for the scanners' odd corners. Run it
again after changing a page or a reply:

    python3 fuzz/make_corpus.py

It writes the seeds below and leaves every other file of a corpus, such as an
input kept from a fuzz run, as it is.
"""

import gzip
import os
import sys
import urllib.parse
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "gateway"))

import demo  # noqa: E402
from pages import root_page  # noqa: E402
from replies import message, read_reply  # noqa: E402

CORPUS = os.path.join(HERE, "corpus")


def demo_reply(path, **query):
    """The body the demo gateway answers for path with these query values."""
    return demo.routes()[path](path, query, "GET %s HTTP/1.1" % path).body


def http_gzip_two_members():
    body = gzip.compress(b"<response>queued</response>", mtime=0) + gzip.compress(b"<more/>", mtime=0)
    return (b"\x13HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: %d\r\n\r\n"
            % len(body) + body)


def messages(*records):
    """Read reply messages, one part a line, from (number, sender, sent,
    received, text, gateway) records; the text percent-encoded UTF-8."""
    return [message(number, sender=sender, text=urllib.parse.quote(text), gateway=gateway,
                    sent=sent, received=received, between="\n")
            for number, sender, sent, received, text, gateway in records]


MESSAGES = messages(
    ("1", "13800138000", "2024-05-01 10:00:00", "2024-05-01 10:00:02", "Hello there", "modem1"),
    ("2", "+8613900139000", "2024-05-01 11:30:00", "2024-05-01 11:30:01", "你好，世界", "newmodem2"),
    ("3", "10086", "2024-05-02 08:15:00", "2024-05-02 08:15:09", "100% sure & done", "modem1"),
)

SEEDS = {
    "fuzz_status_page": {
        "two_modems": root_page(),
        "all_states": root_page(modems=[("modem1", "Started"), ("modem2", "Stopped"),
                                        ("newmodem3", "Starting"), ("modem4", "Restarting")],
                                queue="17"),
        "no_modems_no_queue": root_page(modems=[], queue=None),
        "not_a_gateway": root_page(marker=False),
        "odd_names": root_page(modems=[("mnemonic", "Started"), ("nomodem", "Stopped"),
                                       ("modemStarted", "Sleeping")], queue="x"),
        "controls": root_page(modems=[("modem\033[2J", "Started\x07"), ("newmodem\u009b", "Stopped")],
                              queue="4\033[K"),
    },
    "fuzz_read_reply": {
        "demo_all": demo_reply("/read", password=demo.DEFAULT_PASSWORD),
        "demo_one": demo_reply("/read", password=demo.DEFAULT_PASSWORD, count="1"),
        "demo_newmodem": demo_reply("/read", password=demo.DEFAULT_PASSWORD, gateway="newmodem2"),
        "demo_wrong_password": demo_reply("/read", password="wrong"),
        "three_messages": read_reply(*MESSAGES),
        "no_messages": read_reply(),
        "incomplete_then_complete": read_reply(*messages(
            ("7", "1", "2024", "2024", "a", "xmodem"), ("8", "2", "2025", "2025", "b", "modem9"))),
    },
    "fuzz_send_reply": {
        "demo_queued": demo_reply("/send", password=demo.DEFAULT_PASSWORD, recipient="555,666",
                                  text="hi", encoding="U"),
        "demo_wrong_password": demo_reply("/send", password="wrong", recipient="555", text="hi"),
        "demo_no_recipient": demo_reply("/send", password=demo.DEFAULT_PASSWORD, recipient=",,"),
        "tags": b"<a><b>text</b></a>",
        "ends_in_pair": b"<a><",
        "controls": b"<a>\033[2J</a><b>\xc2\x9b\x07</b>",
    },
    "fuzz_body_text": {
        "page": root_page(),
        "nul_then_marker": b"abc\0DUZODIvudud",
        "invalid_utf8": b"<a>\xff\xfe\xc3</a>",
        "chinese": "<p>你好</p>".encode(),
    },
    "fuzz_terminal_text": {
        "screen_clear": b"\033[2J\033]0;title\007",
        "c1": "\u009b2J\u0085~\u00a0".encode(),
        "kept": b"tab\tline\ncr\r",
        "nul": b"before\0after",
        "lead_pairs": b"\xc2\xc2\x85\xc2\x7f\xe4\xb8\x90\xc2",
    },
    # The first byte picks the cap and the piece size (fuzz_body_decoder.cpp).
    "fuzz_body_decoder": {
        "gzip": b"\x31" + gzip.compress(root_page(), mtime=0),
        "zlib": b"\x52" + zlib.compress(root_page()),
        "raw_deflate": b"\x03" + zlib.compress(b"<a>" * 300, wbits=-zlib.MAX_WBITS),
        "bomb": b"\x10" + gzip.compress(b"\0" * 200000, mtime=0),
        "two_members": b"\x21" + gzip.compress(b"one", mtime=0) + gzip.compress(b"two", mtime=0),
    },
    # The first byte picks the cap and the piece size (fuzz_http_reply.cpp).
    "fuzz_http_reply": {
        "content_length": b"\x21HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello",
        "chunked": b"\x35HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                   b"5;x=1\r\nhello\r\n0\r\nX-T: 1\r\n\r\n",
        "until_close": b"\x07HTTP/1.0 200 OK\nConnection: close\n\n<a>until the close</a>",
        "interim_then_error": b"\x4fHTTP/1.1 100 Continue\r\n\r\n"
                              b"HTTP/1.1 404 Not Found\r\nContent-Length: 2\r\n\r\nno",
        "gzip_two_members": http_gzip_two_members(),
    },
    "fuzz_address": {
        "full": b"192.168.1.10",
        "top": b"255.255.255.255",
        "leading_zero": b"010.1.1.1",
        "final_dot": b"1.2.3.4.",
        "too_many_dots": b"1.2.3.4.5",
        "part_too_big": b"1.2.3.256",
        "empty_part": b"1..2",
        "loopback": b"127.0.5.1",
        "octal_looking": b"192.168.001.010",
        "shorthand": b"127.1",
        "shorthand_padded": b"127.0.010.",
    },
    "fuzz_send_url": {
        # password NUL recipients NUL text [NUL Gateway_ID]
        "plain": b"1\x00555,666\x00hello",
        "gateway": b"secret\x00555;666:777\x00hi there\x00modem1",
        "escapes": b"p&w#%2\x00555\x00@#$%^&+\n\\n\x00newmodem2",
        "bad_gateway": b"1\x00555\x00hi\x00Modem1",
        "bad_recipients": b"1\x00+555\x00hi",
        "too_few": b"1\x00555",
        # A code point QUrl used to send as an unpaired surrogate (a fuzz finding).
        "beyond_first_plane": b"\x002\x00\xf1\xbf\xbf\xbf",
    },
    "fuzz_prefixes": {
        "one_lan": b"127.0.0.1\n::1\n192.168.1.20\nfe80::1%eth0",
        "two": b"192.168.1.20\n10.0.0.5\n192.168.1.21",
        "loopback_other": b"127.0.0.1\n127.0.1.1\n",
    },
}


def main():
    for target, seeds in SEEDS.items():
        folder = os.path.join(CORPUS, target)
        os.makedirs(folder, exist_ok=True)
        for name, data in seeds.items():
            with open(os.path.join(folder, name), "wb") as seed:
                seed.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
