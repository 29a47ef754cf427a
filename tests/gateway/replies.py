"""Read replies of the stand-in gateway, and what tavrin prints for them.

The client scans a "/read" reply by byte positions, not as XML: a message
counts once its number, both dates and its gateway are read, the gateway
last; the text stands in CDATA, percent-encoded, and is taken up to the
first "]".  Values go in as they are (str as UTF-8, or bytes), so that a
test can put any byte where the client looks.

Use::

    from replies import message, printed, read_reply
    Reply(body=read_reply(message("1", text="Hello%20world")))
    printed("1", text="Hello world")     # the six lines tavrin writes for it
"""

__all__ = ["READ_HEAD", "READ_TAIL", "RECEIVED", "SENDER", "SENT", "message", "printed",
           "read_reply"]

SENT = "2024-05-01 09:15:00"
RECEIVED = "2024-05-01 09:15:03"
SENDER = "13800000001"
_TEXT = "hello"
_GATEWAY = "modem1"

READ_HEAD = b'<?xml version="1.0" encoding="UTF-8"?>\n<response>\n<messages>\n'
READ_TAIL = b"</messages>\n</response>\n"


def _bytes(value):
    return value if isinstance(value, bytes) else str(value).encode("utf-8")


def message(number, sender=SENDER, text=_TEXT, gateway=_GATEWAY, sent=SENT, received=RECEIVED,
            between=""):
    """One <message> element and its line end; between stands between its
    parts ("\\n" puts each on a line of its own)."""
    parts = [b"<message_id>%s</message_id>" % _bytes(number),
             b"<message_date>%s</message_date>" % _bytes(sent),
             b"<receive_date>%s</receive_date>" % _bytes(received),
             b"<originator>%s</originator>" % _bytes(sender),
             b"<text><![CDATA[%s]]></text>" % _bytes(text),
             b"<gateway>%s</gateway>" % _bytes(gateway)]
    between = _bytes(between)
    return b"<message>" + between + between.join(parts) + between + b"</message>\n"


def read_reply(*messages):
    """A whole read reply around messages (bytes or str, put in as they are)."""
    return READ_HEAD + b"".join(_bytes(part) for part in messages) + READ_TAIL


def printed(number, sender=SENDER, text=_TEXT, gateway=_GATEWAY, sent=SENT, received=RECEIVED):
    """The six lines tavrin writes on standard error for one message; text as
    shown, after percent-decoding.  With the same values as message() gives,
    the lines of that message."""
    lines = (("短信编号:", number), ("发送时间:", sent), ("接收时间:", received),
             ("发送号码:", sender), ("发送设备:", gateway), ("短信内容:", text))
    return b"".join(label.encode() + b" " + _bytes(value) + b"\n" for label, value in lines)
