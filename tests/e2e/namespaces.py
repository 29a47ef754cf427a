"""Network namespaces of our own, the only place where the scan may run.

The scan probes every host of the /24 of each local IPv4 address, so it must
never run in the machine's own network.  segment() makes a scanning
namespace that holds loopback and one veth end with 192.0.2.1/24, and a peer
namespace on the other end that holds the stand-in gateways' addresses
(192.0.2.N/24), so that the scanning side sees exactly one prefix.  Before
each run, refuse_unless_isolated() checks from inside that the namespace is
not ours and holds exactly what was made for it.  Needs root and ip
(iproute2).  Used by the scan tests, the hostile tests and the benchmarks;
it needs neither the harness nor a build.

PeerGateways serves a test module's replies in the peer namespace by running
this file there (each a Reply, or the StandIn keyword arguments of its host)::

    namespaces.py serve MODULE FUNCTION
"""

import contextlib
import importlib
import json
import os
import re
import secrets
import shutil
import subprocess
import sys
import threading

__all__ = ["LOOPBACK", "Namespace", "Namespaces", "PORT", "PeerGateways", "SCANNER_ADDRESS",
           "SEGMENT", "command", "why_no_namespaces"]

SEGMENT = "192.0.2."
SCANNER_ADDRESS = SEGMENT + "1"
PORT = 8060
LOOPBACK = "127.0.0.1/8"
COMMAND_TIMEOUT = 60


def command(*argv, check=True, **kw):
    return subprocess.run(argv, check=check, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          timeout=COMMAND_TIMEOUT, **kw)


def why_no_namespaces():
    """Why namespaces cannot be made here, or None where they can."""
    if os.geteuid() != 0:
        return "needs root to make network namespaces"
    if shutil.which("ip") is None:
        return "needs ip (iproute2)"
    return None


class Namespace:
    """A network namespace made by Namespaces, and the addresses (with
    prefix length) and links made in it."""

    def __init__(self, name):
        self.name = name
        self.addresses = []
        self.links = []

    def ip(self, *args):
        return command("ip", "-n", self.name, *args)

    def set_up(self, link):
        self.ip("link", "set", link, "up")
        self.links.append(link)
        if link == "lo":
            self.addresses.append(LOOPBACK)

    def add_address(self, address, link):
        self.ip("addr", "add", address, "dev", link)
        self.addresses.append(address)

    def exec_prefix(self):
        """The command prefix that runs a command inside."""
        return ["ip", "netns", "exec", self.name]

    def refuse_unless_isolated(self):
        """Fails loudly unless a process started here is in a namespace other
        than ours and sees exactly the IPv4 addresses made here and no link
        up but those made here.  (A link left down carries nothing: the
        fallback tunnels some kernels add to every namespace stay down.)"""
        own = os.readlink("/proc/self/ns/net")
        inside = command(*self.exec_prefix(), "readlink", "/proc/self/ns/net").stdout.decode().strip()
        addresses = re.findall(r"\binet (\S+)", self._inside("ip", "-4", "-o", "addr"))
        links = [name for name, flags in
                 re.findall(r"^\d+: ([^:@]+)(?:@\S+)?: <([^>]*)>", self._inside("ip", "-o", "link"),
                            re.M)
                 if "UP" in flags.split(",")]
        if (inside == own or sorted(addresses) != sorted(self.addresses)
                or sorted(links) != sorted(self.links)):
            raise RuntimeError("refusing to scan: namespace %s is %s with %r and links %r up; "
                               "ours is %s, and %r with %r were made there"
                               % (self.name, inside, addresses, links, own, self.addresses,
                                  self.links))

    def _inside(self, *argv):
        return command(*self.exec_prefix(), *argv).stdout.decode()


class Namespaces:
    """Network namespaces and veth links made for one test class or one
    benchmark run, removed again however it ends."""

    def __init__(self):
        self.suffix = secrets.token_hex(4)
        self.made = []
        self.pairs = 0

    def add(self, role):
        """A namespace with loopback up."""
        namespace = Namespace("tavrin-%s-%s" % (role, self.suffix))
        command("ip", "netns", "add", namespace.name)
        self.made.append(namespace)
        namespace.set_up("lo")
        return namespace

    def link(self, first, second):
        """A veth pair from namespace first to namespace second, both ends
        up; the two ends' names."""
        ends = ("tv%ds%s" % (self.pairs, self.suffix), "tv%dp%s" % (self.pairs, self.suffix))
        self.pairs += 1
        command("ip", "link", "add", ends[0], "netns", first.name, "type", "veth",
                "peer", "name", ends[1], "netns", second.name)
        first.set_up(ends[0])
        second.set_up(ends[1])
        return ends

    def segment(self, role, hosts=()):
        """The scanning namespace with SCANNER_ADDRESS/24 on a veth end, and
        the peer namespace on the other end with SEGMENT + n/24 for every
        number n of hosts; (scanner, peer)."""
        scanner = self.add(role)
        peer = self.add(role + "-peer")
        scanner_end, peer_end = self.link(scanner, peer)
        scanner.add_address(SCANNER_ADDRESS + "/24", scanner_end)
        for number in hosts:
            peer.add_address("%s%d/24" % (SEGMENT, number), peer_end)
        return scanner, peer

    def remove(self):
        while self.made:
            command("ip", "netns", "del", self.made.pop().name, check=False)

    def __enter__(self):
        return self

    def __exit__(self, *exc_info):
        self.remove()
        return False


class PeerGateways:
    """Stand-in gateways on port PORT of every SEGMENT address of the peer
    namespace, served by this file run as a program there: function, a
    function without arguments of a test module, gives their replies as
    {host number: Reply}, or {host number: {StandIn keyword: value}}.  requests collects [host, request line] pairs."""

    def __init__(self, peer, function):
        path = sys.modules[function.__module__].__file__
        module = os.path.splitext(os.path.basename(path))[0]
        numbers = sorted(int(address.split("/")[0][len(SEGMENT):])
                         for address in peer.addresses if address.startswith(SEGMENT))
        self.host = "%s{%s} in %s" % (SEGMENT, ",".join(map(str, numbers)), peer.name)
        self.port = PORT
        self.requests = []
        self.reader = None
        self.process = subprocess.Popen(
            peer.exec_prefix() + [sys.executable, os.path.abspath(__file__), "serve", module,
                                  function.__name__],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        ready = self.process.stdout.readline()
        if ready != b"ready\n":
            self.stop()
            raise RuntimeError("the peer gateways in %s did not start: %r" % (peer.name, ready))
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for line in self.process.stdout:
            self.requests.append(json.loads(line))

    def stop(self):
        self.process.stdin.close()
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        if self.reader is not None:
            self.reader.join(10)
        self.process.stdout.close()


def _serve(module, function):
    """Serves module.function()'s replies until standard input closes."""
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gateway"))
    from gateway import StandIn
    replies = getattr(importlib.import_module(module), function)()
    lock = threading.Lock()

    def recorder(host):
        def record(line):
            with lock:
                sys.stdout.write(json.dumps([host, line]) + "\n")
                sys.stdout.flush()
        return record

    with contextlib.ExitStack() as servers:
        for number, reply in sorted(replies.items()):
            host = SEGMENT + str(number)
            settings = reply if isinstance(reply, dict) else {"default": reply}
            servers.enter_context(StandIn(host, PORT, on_request=recorder(host), **settings))
        sys.stdout.write("ready\n")
        sys.stdout.flush()
        sys.stdin.read()


if __name__ == "__main__":
    if sys.argv[1:2] != ["serve"] or len(sys.argv) != 4:
        sys.exit("usage: namespaces.py serve MODULE FUNCTION")
    _serve(*sys.argv[2:])
