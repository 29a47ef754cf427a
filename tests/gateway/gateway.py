#!/usr/bin/env python3
"""A stand-in for the SMS gateway server, for tests and demos.

A small HTTP/1.1 server (Python standard library only) that answers every
request with what the test sets: any status, any body bytes (NUL included),
after a delay, one byte at a time, cut short, or never.  It records the
request line of every request it receives.

Use from Python::

    from gateway import Reply, StandIn

    with StandIn(routes={"/send": Reply(body=b"<ok/>")}) as server:
        ...  # talk to http://server.host:server.port
    server.requests      # ["GET /send?... HTTP/1.1", ...]

    server = StandIn.on_free_address("127.0.3.", routes=...)  # port 8060

Run as a program (ends on SIGTERM or SIGINT)::

    gateway.py --host H --port P [--status N] [--body TEXT | --body-hex HEX]
               [--delay S] [--never] [--trickle S] [--close-after N] [--endless]
               [--header "Name: value"]...

It prints "listening H P" when ready (with --port 0 the port it picked),
then "request <request line>" for every request, each line flushed.
"""

import argparse
import errno
import http
import select
import signal
import socket
import sys
import threading
import traceback
import urllib.parse

__all__ = ["Reply", "StandIn"]

# How often blocked threads look at the stop flag.
_POLL_SECONDS = 0.05
# A request head larger than this is answered with 431 and not recorded.
_MAX_HEAD_BYTES = 4 * 1024 * 1024
# After answering, how long to wait for the client to close first.
_LINGER_SECONDS = 1.0
_STOP_JOIN_SECONDS = 2.0


class Reply:
    """What one request gets.

    status       HTTP status code of the reply.
    body         body bytes, sent as they are (str is encoded as UTF-8).
    delay        seconds to wait before answering.
    never        read the request, record it, and never answer (until stop()).
    trickle      seconds to wait before each single body byte.
    close_after  send only the first N body bytes, then close, while
                 Content-Length still declares the whole body.
    endless      send the body over and over, without Content-Length, until
                 the client goes away (or stop()).
    headers      extra headers {name: value}; a name that matches a default
                 header (case-insensitively) replaces it, a value of None
                 drops it.  Defaults: Content-Length (none for an endless
                 body), Content-Type (text/xml for a body that starts with
                 "<?xml", else text/html) and Connection: close.
    head         the status line and headers as bytes, sent as they are in
                 place of those that status and headers make (with the blank
                 line that ends them, or without it).
    """

    def __init__(self, status=200, body=b"", delay=0.0, never=False,
                 trickle=None, close_after=None, endless=False, headers=None, head=None):
        self.status = status
        self.body = body.encode("utf-8") if isinstance(body, str) else bytes(body)
        self.delay = delay
        self.never = never
        self.trickle = trickle
        self.close_after = close_after
        self.endless = endless
        self.headers = dict(headers or {})
        self.raw_head = head

    def __repr__(self):
        return ("Reply(status=%r, body=%r, delay=%r, never=%r, trickle=%r, "
                "close_after=%r, endless=%r, headers=%r, head=%r)" % (
                    self.status, self.body[:200], self.delay, self.never,
                    self.trickle, self.close_after, self.endless,
                    dict(list(self.headers.items())[:20]), (self.raw_head or b"")[:200]))

    def head(self):
        """The status line and headers, as bytes."""
        if self.raw_head is not None:
            return self.raw_head
        try:
            reason = http.HTTPStatus(self.status).phrase
        except ValueError:
            reason = "Status"
        stripped = self.body.lstrip()
        content_type = "text/xml" if stripped.startswith(b"<?xml") else "text/html"
        fields = {
            "content-length": ("Content-Length",
                               None if self.endless else str(len(self.body))),
            "content-type": ("Content-Type", content_type),
            "connection": ("Connection", "close"),
        }
        for name, value in self.headers.items():
            fields[name.lower()] = (name, value)
        lines = ["HTTP/1.1 %d %s" % (self.status, reason)]
        lines += ["%s: %s" % pair for pair in fields.values() if pair[1] is not None]
        return ("\r\n".join(lines) + "\r\n\r\n").encode("latin-1")


def parse_target(target):
    """Splits a request target into its path and a dict of query values.

    Keys and values are percent-decoded as UTF-8 with surrogateescape, so
    value.encode("utf-8", "surrogateescape") gives back the exact bytes; "+"
    stays "+".  A key without "=" has the value ""; the last of repeated
    keys wins.
    """
    path, _, query = target.partition("?")
    values = {}
    for item in query.split("&") if query else []:
        key, _, value = item.partition("=")
        values[_unquote(key)] = _unquote(value)
    return path, values


def _unquote(text):
    return urllib.parse.unquote(text, encoding="utf-8", errors="surrogateescape")


class StandIn:
    """An HTTP/1.1 server in background threads, one thread per connection.

    routes maps a path ("/", "/send", "/read") to a Reply, or to a callable
    (path, query_dict, request_line) -> Reply; every other path gets default.
    on_request, when given, is called with each request line as it arrives.
    flood_idle, when given, is a number of seconds: a connection that sends
    nothing for that long (a reachability probe) is sent bytes without end
    until it closes.

    Attributes:
      host, port   the bound address (port is known once started).
      requests     request lines as str (latin-1), in arrival order, e.g.
                   "GET /send?password=1&recipient=555&text=hi&encoding=U HTTP/1.1".
                   A connection that sends nothing records nothing; one that
                   closes before its head is complete records all it sent,
                   so that bytes written into a probe's connection show.
      connections  number of connections accepted; exact once stop() returned.
      errors       tracebacks of route callables that raised (answered 500).
    """

    def __init__(self, host="127.0.0.1", port=0, routes=None, default=Reply(),
                 on_request=None, flood_idle=None):
        self.host = host
        self.flood_idle = flood_idle
        self.port = port
        self.routes = dict(routes or {})
        self.default = default
        self.on_request = on_request
        self.requests = []
        self.connections = 0
        self.errors = []
        self._lock = threading.Lock()
        self._stopping = threading.Event()
        self._listener = None
        self._acceptor = None
        self._workers = []
        self._sockets = set()

    @classmethod
    def on_free_address(cls, prefix, port=8060, **kw):
        """Starts a server on the first of prefix+"1" .. prefix+"254" whose
        port is free, and returns it.  Each test file uses its own prefix."""
        for number in range(1, 255):
            server = cls(host="%s%d" % (prefix, number), port=port, **kw)
            try:
                server.start()
            except OSError as error:
                if error.errno in (errno.EADDRINUSE, errno.EACCES):
                    continue
                raise
            return server
        raise OSError(errno.EADDRINUSE, "no free address %s1-254 on port %d" % (prefix, port))

    def start(self):
        """Binds and listens (OSError when the address is taken) and starts
        answering.  A stopped server can be started again."""
        self._stopping.clear()
        self._workers = []
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        try:
            # Connections closed by a previous server leave TIME_WAIT behind.
            listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            listener.bind((self.host, self.port))
            listener.listen(128)
            listener.setblocking(False)
        except OSError:
            listener.close()
            raise
        self._listener = listener
        self.port = listener.getsockname()[1]
        self._acceptor = threading.Thread(target=self._accept_loop, daemon=True,
                                          name="standin-accept")
        self._acceptor.start()
        return self

    def stop(self):
        """Ends every thread, also those waiting in never or trickle."""
        if self._listener is None:
            return
        self._stopping.set()
        self._acceptor.join(_STOP_JOIN_SECONDS)
        # Count the handshakes that completed but were not accepted yet.
        while True:
            try:
                connection, _ = self._listener.accept()
            except OSError:
                break
            self.connections += 1
            connection.close()
        self._listener.close()
        self._listener = None
        with self._lock:
            sockets = list(self._sockets)
        for connection in sockets:
            _quietly(connection.shutdown, socket.SHUT_RDWR)
        for worker in self._workers:
            worker.join(_STOP_JOIN_SECONDS)

    def __enter__(self):
        if self._listener is None:
            self.start()
        return self

    def __exit__(self, *exc_info):
        self.stop()
        return False

    def url(self, path=""):
        """The URL "http://host:port" followed by path."""
        return "http://%s:%d%s" % (self.host, self.port, path)

    def _accept_loop(self):
        while not self._stopping.is_set():
            readable, _, _ = select.select([self._listener], [], [], _POLL_SECONDS)
            if not readable or self._stopping.is_set():
                continue
            try:
                connection, _ = self._listener.accept()
            except (BlockingIOError, InterruptedError):
                continue
            except OSError:
                return
            self.connections += 1
            with self._lock:
                self._sockets.add(connection)
            worker = threading.Thread(target=self._serve, args=(connection,),
                                      daemon=True, name="standin-conn")
            self._workers.append(worker)
            worker.start()

    def _serve(self, connection):
        try:
            connection.settimeout(_POLL_SECONDS)
            if self.flood_idle is not None and self._stays_silent(connection):
                self._flood(connection)
                return
            head, complete = self._read_head(connection)
            if not complete:
                if head:
                    self._record(head.decode("latin-1"))
                return
            if len(head) > _MAX_HEAD_BYTES:
                self._send(connection, Reply(status=431))
                return
            request_line = head.split(b"\n", 1)[0].rstrip(b"\r").decode("latin-1")
            self._record(request_line)
            self._send(connection, self._reply_for(request_line))
        except OSError:
            pass  # the client went away; that is its right
        finally:
            with self._lock:
                self._sockets.discard(connection)
            _quietly(connection.close)

    def _record(self, request_line):
        with self._lock:
            self.requests.append(request_line)
        if self.on_request:
            self.on_request(request_line)

    def _read_head(self, connection):
        """(head, True) with the request head up to the blank line, or
        (what arrived, False) if the client closed (or the server stopped)
        before the blank line did."""
        data = b""
        while True:
            end = _head_end(data)
            if end >= 0:
                return data[:end], True
            if len(data) > _MAX_HEAD_BYTES:
                return data, True
            chunk = self._receive(connection)
            if not chunk:
                return data, False
            data += chunk

    def _stays_silent(self, connection):
        readable, _, _ = select.select([connection], [], [], self.flood_idle)
        return not readable

    def _flood(self, connection):
        block = b"x" * 65536
        while not self._stopping.is_set():
            try:
                connection.send(block)
            except socket.timeout:
                continue

    def _receive(self, connection):
        while not self._stopping.is_set():
            try:
                return connection.recv(65536)
            except socket.timeout:
                continue
        return b""

    def _reply_for(self, request_line):
        parts = request_line.split(" ")
        target = parts[1] if len(parts) > 1 else "/"
        path, query = parse_target(target)
        route = self.routes.get(path, self.default)
        if callable(route):
            try:
                return route(path, query, request_line)
            except Exception:
                report = traceback.format_exc()
                self.errors.append(report)
                sys.stderr.write(report)
                return Reply(status=500)
        return route

    def _send(self, connection, reply):
        if reply.delay and self._stopping.wait(reply.delay):
            return
        if reply.never:
            self._stopping.wait()
            return
        body = reply.body
        if reply.close_after is not None:
            body = body[:reply.close_after]
        self._send_all(connection, reply.head())
        if reply.endless:
            # Ends when a send fails because the client closed, or on stop().
            while body and not self._stopping.is_set():
                self._send_all(connection, body)
            return
        if reply.trickle is None:
            self._send_all(connection, body)
        else:
            for index in range(len(body)):
                if self._stopping.wait(reply.trickle):
                    return
                self._send_all(connection, body[index:index + 1])
        if reply.close_after is not None:
            return
        self._linger(connection)

    def _send_all(self, connection, data):
        # socket.sendall would count its timeout over the whole body; a large
        # body to a slow reader needs many short waits instead.
        view = memoryview(data)
        while view and not self._stopping.is_set():
            try:
                view = view[connection.send(view):]
            except socket.timeout:
                continue

    def _linger(self, connection):
        # Closing while the client still sends would reset the connection and
        # could lose the reply; let the client close first.
        connection.shutdown(socket.SHUT_WR)
        waited = 0.0
        while waited < _LINGER_SECONDS and not self._stopping.is_set():
            try:
                if not connection.recv(65536):
                    return
            except socket.timeout:
                waited += _POLL_SECONDS


def _head_end(data):
    for separator in (b"\r\n\r\n", b"\n\n"):
        index = data.find(separator)
        if index >= 0:
            return index
    return -1


def _quietly(action, *args):
    try:
        action(*args)
    except OSError:
        pass


def _parse_arguments(argv):
    parser = argparse.ArgumentParser(description="Stand-in SMS gateway server.")
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=8060)
    parser.add_argument("--status", type=int, default=200)
    body = parser.add_mutually_exclusive_group()
    body.add_argument("--body", default="", help="body text (UTF-8)")
    body.add_argument("--body-hex", help="body bytes in hexadecimal")
    parser.add_argument("--delay", type=float, default=0.0)
    parser.add_argument("--never", action="store_true")
    parser.add_argument("--trickle", type=float)
    parser.add_argument("--close-after", type=int)
    parser.add_argument("--endless", action="store_true")
    parser.add_argument("--header", action="append", default=[],
                        help='extra header "Name: value" (repeatable)')
    return parser.parse_args(argv)


def main(argv=None):
    arguments = _parse_arguments(argv)
    body = (bytes.fromhex(arguments.body_hex) if arguments.body_hex is not None
            else arguments.body.encode("utf-8"))
    headers = {}
    for header in arguments.header:
        name, _, value = header.partition(":")
        headers[name.strip()] = value.strip()
    reply = Reply(status=arguments.status, body=body, delay=arguments.delay,
                  never=arguments.never, trickle=arguments.trickle,
                  close_after=arguments.close_after, endless=arguments.endless,
                  headers=headers)
    return serve_until_signalled(
        lambda on_request: StandIn(arguments.host, arguments.port, default=reply,
                                   on_request=on_request))


def serve_until_signalled(make_server):
    """Runs make_server(on_request) as a program: prints "listening H P" once
    it is ready and "request <line>" for every request, and serves until
    SIGTERM or SIGINT."""
    output_lock = threading.Lock()

    def say(line):
        with output_lock:
            sys.stdout.write(line + "\n")
            sys.stdout.flush()

    finished = threading.Event()
    for signal_number in (signal.SIGTERM, signal.SIGINT):
        signal.signal(signal_number, lambda *_: finished.set())
    server = make_server(lambda line: say("request " + line))
    server.start()
    say("listening %s %d" % (server.host, server.port))
    try:
        while not finished.wait(_POLL_SECONDS * 4):
            pass
    finally:
        server.stop()
    return 0

if __name__ == "__main__":
    sys.exit(main())
