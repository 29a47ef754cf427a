#!/usr/bin/env python3
"""A demo gateway that behaves like a small real one.

It serves the gateway's root page (the product marker, two modems and a queue
figure), accepts "/send" when the password is right and answers with a short
XML reply, and answers "/read" with a few stored received messages whose texts
are percent-encoded UTF-8 (one of them Chinese).  A wrong password gets
"Invalid password." on both.

Run as a program (ends on SIGTERM or SIGINT)::

    demo.py [--host 127.0.0.1] [--port 8060] [--password 1]

It prints "listening H P" when ready, then "request <request line>" for
every request, each line flushed.  From Python, make_server() gives the
StandIn unstarted, and routes() the routes for a StandIn of your own.
"""

import argparse
import html
import itertools
import os
import sys
import threading
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from gateway import Reply, StandIn, serve_until_signalled  # noqa: E402  (found through the path above)
from pages import root_page  # noqa: E402
from replies import message, read_reply  # noqa: E402

# The password of a default build (the CMake cache variable TAVRIN_DEFAULT_PASSWORD).
DEFAULT_PASSWORD = "1"

MODEMS = (("modem1", "Started"), ("newmodem2", "Started"))
QUEUE = "0"

# Received messages, named as replies.message() and replies.printed() take
# them; the texts as shown.
MESSAGES = (
    dict(number="1", sent="2024-05-01 09:15:00", received="2024-05-01 09:15:04",
         sender="13800000003", gateway="modem1", text="Meeting moved to 3 pm, room 2."),
    dict(number="2", sent="2024-05-01 10:02:11", received="2024-05-01 10:02:13",
         sender="13800000004", gateway="newmodem2", text="你好，收到请回复。"),
    dict(number="3", sent="2024-05-01 11:40:27", received="2024-05-01 11:40:30",
         sender="13800000005", gateway="modem1", text="Balance: 42.50 & 100% ok"),
)

_XML_HEAD = '<?xml version="1.0" encoding="UTF-8"?>'


def _response(*elements):
    return Reply(body=_XML_HEAD + "<response>" + "".join(elements) + "</response>")


def _element(name, value):
    return "<%s>%s</%s>" % (name, html.escape(str(value)), name)


def _invalid_password():
    return _element("error_code", 1) + _element("error_description", "Invalid password.")


def _send_reply(query, password, message_ids):
    if query.get("password") != password:
        return _response(_invalid_password())
    recipients = [number for number in query.get("recipient", "").split(",") if number]
    gateway = query.get("gateway")
    if not recipients or not all(number.isdigit() for number in recipients):
        return _response(_element("error_code", 2), _element("error_description", "No valid recipient."))
    if gateway is not None and gateway not in dict(MODEMS):
        return _response(_element("error_code", 3), _element("error_description", "Unknown gateway."))
    first = next(message_ids)
    for _ in recipients[1:]:
        next(message_ids)
    return _response(_element("error_code", 0), _element("error_description", "Message queued."),
                     _element("recipients", len(recipients)), _element("message_id", first))


def _message_xml(fields):
    # The client takes the text up to the first "]": quote() encodes it.
    encoded = urllib.parse.quote(fields["text"].encode("utf-8"), safe="")
    return message(**dict(fields, text=encoded), between="\n")


def _read_reply(query, password):
    if query.get("password") != password:
        body = (_XML_HEAD + "\n<response>\n" + _invalid_password()
                + "\n<messages>\n</messages>\n</response>\n")
        return Reply(body=body)
    chosen = [fields for fields in MESSAGES if query.get("gateway") in (None, fields["gateway"])]
    count = query.get("count", "")
    if count.isdigit() and int(count) > 0:
        chosen = chosen[:int(count)]
    return Reply(body=read_reply(*map(_message_xml, chosen)))


def routes(password=DEFAULT_PASSWORD):
    """The demo gateway's routes for a StandIn (see NOT_FOUND for the rest)."""
    message_ids = itertools.count(101)
    lock = threading.Lock()

    def send(path, query, request_line):
        with lock:
            return _send_reply(query, password, message_ids)

    return {
        "/": Reply(body=root_page(modems=MODEMS, queue=QUEUE)),
        "/send": send,
        "/read": lambda path, query, request_line: _read_reply(query, password),
    }


NOT_FOUND = Reply(status=404, body="Not found")


def make_server(host="127.0.0.1", port=8060, password=DEFAULT_PASSWORD, on_request=None):
    """The demo gateway as a StandIn, not started yet."""
    return StandIn(host, port, routes=routes(password), default=NOT_FOUND, on_request=on_request)


def main(argv=None):
    parser = argparse.ArgumentParser(description="Demo SMS gateway.")
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=8060)
    parser.add_argument("--password", default=DEFAULT_PASSWORD)
    arguments = parser.parse_args(argv)

    return serve_until_signalled(
        lambda on_request: make_server(arguments.host, arguments.port, arguments.password,
                                       on_request=on_request))

if __name__ == "__main__":
    sys.exit(main())
