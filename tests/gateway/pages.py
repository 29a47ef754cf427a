"""Root pages of the stand-in gateway, laid out the way the real server's are.

The client reads these pages by byte positions, not by parsing HTML, so the
markup around the modem names, the states and the queue figure is fixed:

- the marker names the product in the title and the heading;
- every modem is a row "<tr><td>NAME</td><td style="text-align:center;">STATE</td></tr>";
  the header row has the same shape, with "Name" and "Status", which the
  client must pass over;
- the queue figure stands after the sixth ">" that follows "Database".

Use::

    from pages import root_page
    Reply(body=root_page())                                   # two modems, queue 3
    Reply(body=root_page(modems=[], queue=None))              # no rows, no queue
    Reply(body=root_page(marker=False))                       # not a gateway page
"""

import html

__all__ = ["MARKER", "STATES", "root_page"]

MARKER = "DUZODIvudud"

# The states the client translates; any other text is shown as it is.
STATES = ("Started", "Stopped", "Starting", "Restarting")

_DEFAULT_MODEMS = (("modem1", "Started"), ("newmodem2", "Stopped"))


def _modem_row(name, state):
    return ('<tr><td>%s</td><td style="text-align:center;">%s</td></tr>\n'
            % (html.escape(name), html.escape(state)))


def _queue_table(queue):
    # Six ">" from "Database" to the figure: </td> <td> <span> </span> </td> <td>
    return ('<table class="queue">\n'
            '<tr><td>Database</td><td><span>pending messages</span></td><td>%s</td></tr>\n'
            '</table>\n' % html.escape(queue))


def root_page(modems=_DEFAULT_MODEMS, queue="3", marker=True):
    """The root page as UTF-8 bytes.

    modems  (name, state) pairs in table order; names normally begin with
            "modem" or "newmodem", states are usually one of STATES.
    queue   the queue figure as text, or None for a page without a queue.
    marker  False gives the page of some other web server on the port.
    """
    product = MARKER if marker else "Web Console"
    parts = [
        "<!DOCTYPE html>\n",
        '<html>\n<head>\n<meta charset="utf-8">\n',
        "<title>%s SMS Gateway</title>\n</head>\n<body>\n" % product,
        "<h1>%s SMS Gateway</h1>\n" % product,
        '<table class="modems">\n',
        '<tr><td>Name</td><td style="text-align:center;">Status</td></tr>\n',
    ]
    parts += [_modem_row(name, state) for name, state in modems]
    parts.append("</table>\n")
    if queue is not None:
        parts.append(_queue_table(queue))
    parts.append("</body>\n</html>\n")
    return "".join(parts).encode("utf-8")


if __name__ == "__main__":
    import sys
    sys.stdout.buffer.write(root_page())
