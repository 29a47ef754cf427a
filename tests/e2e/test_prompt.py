"""The key prompt after a scan, on a real terminal (a tmux pane).

tavrin runs with no arguments, so it scans first: the pane's command runs in
a fresh network namespace of its own (unshare -n) that holds no IPv4 address
but loopback, where the scan walks nothing.  The command checks that before
it starts tavrin and refuses otherwise.  tavrin runs as a foreground job of
its own, as from an interactive shell, so that Ctrl-Z can stop it.  Needs root
and tmux.
"""

import os
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

import harness

WAIT_SECONDS = 20
POLL_SECONDS = 0.05
PROMPT = "按h键显示帮助信息,按其他键退出..."
HELP_FIRST = "1.执行 Tavrin  扫描局域网内"
HELP_LAST = "6.执行 Tavrin -h [ip地址] -p [端口号] -m [密码] sms read [读取数量] Gateway_ID  读取短信"
REFUSED = "REFUSED: not in a namespace of its own"
# How long the pane waits for input left over after tavrin, in tenths of a second.
LEFT_WAIT_TENTHS = 10
# What the pane shows after a run that left the terminal as it found it.
RESTORED = ["mode=icanon echo", "left=", "done"]
KEY_MODE = {"-icanon", "-echo"}
# Three bytes each: more than the standard input buffer of 1 KiB takes at once.
TYPED_AHEAD_KEYS = 400

# Runs in the pane: refuse unless this is a new network namespace without any
# IPv4 address but loopback; then tavrin (the script's arguments), with SIGUSR2
# ignored, its status, the terminal's mode and whatever input is left for the
# shell to read.
PANE_SCRIPT = r"""
if [ "$(readlink /proc/self/ns/net)" = "$OUTER_NET" ] ||
   ip -4 -o addr | grep -v ' inet 127\.0\.0\.1/' | grep -q inet; then
    echo "%s"; exit 1
fi
ulimit -c 0
trap '' USR2
"$PYTHON" "$FOREGROUND" "$@"
echo "status=$?"
echo "mode=$(stty -a | tr -s ' ;\n' '\n\n\n' | grep -x -e icanon -e -icanon -e echo -e -echo | tr '\n' ' ')"
stty -icanon min 0 time %d
echo "left=$(dd bs=64 count=1 2>/dev/null | od -An -tx1 | tr -d ' \n')"
echo "done"
""" % (REFUSED, LEFT_WAIT_TENTHS)

# Runs its arguments as an interactive shell runs a foreground job: in a process
# group of its own that holds the terminal.  The pane's own group is orphaned,
# and there the kernel drops a stop signal.  Exits as a shell reports the job:
# 128 + N when signal N ended it.
FOREGROUND_SCRIPT = r"""
import os, signal, sys
signal.signal(signal.SIGTTOU, signal.SIG_IGN)  # lets a group that is not in front take the terminal
child = os.fork()
if child == 0:
    os.setpgid(0, 0)
    os.tcsetpgrp(0, os.getpgrp())
    # Neither Python's choices nor the pane's (tmux leaves SIGTTIN and SIGTTOU
    # ignored) are the job's.
    for number in (signal.SIGTTIN, signal.SIGTTOU, signal.SIGPIPE, signal.SIGXFSZ):
        signal.signal(number, signal.SIG_DFL)
    os.execvp(sys.argv[1], sys.argv[1:])
_, status = os.waitpid(child, 0)
os.tcsetpgrp(0, os.getpgrp())
sys.exit(128 + os.WTERMSIG(status) if os.WIFSIGNALED(status) else os.WEXITSTATUS(status))
"""


def missing():
    if os.geteuid() != 0:
        return "needs root for unshare -n"
    for tool in ("tmux", "unshare", "ip", "stty"):
        if shutil.which(tool) is None:
            return "needs " + tool
    return None


@unittest.skipIf(missing(), missing())
class KeyPromptTest(unittest.TestCase):
    maxDiff = None

    def setUp(self):
        # Sockets, configuration and script live here and go with it.
        self.directory = tempfile.mkdtemp(prefix="tavrin-prompt-")
        self.addCleanup(shutil.rmtree, self.directory, ignore_errors=True)
        self.config = self.write("tmux.conf", "set -g remain-on-exit on\nset -g history-limit 1000\n")
        self.script = self.write("pane.sh", PANE_SCRIPT)
        self.foreground = self.write("foreground.py", FOREGROUND_SCRIPT)
        self.panes = 0

    def write(self, name, text):
        path = os.path.join(self.directory, name)
        with open(path, "w") as file:
            file.write(text)
        return path

    def start_pane(self):
        """A tmux server of its own whose one pane runs PANE_SCRIPT."""
        self.panes += 1
        self.socket = os.path.join(self.directory, "tmux-%d" % self.panes)
        env = harness.run_environment()
        pane_command = "unshare -n env OUTER_NET=%s PYTHON=%s FOREGROUND=%s sh %s %s" % (
            shlex.quote(os.readlink("/proc/self/ns/net")), shlex.quote(sys.executable),
            shlex.quote(self.foreground), shlex.quote(self.script),
            " ".join(shlex.quote(os.fsdecode(word)) for word in harness.command_line([])))
        self.tmux("new-session", "-d", "-x", "250", "-y", "50", pane_command, env=env)
        self.addCleanup(self.tmux, "kill-server", check=False, socket=self.socket)
        self.wait_for(PROMPT)

    def tmux(self, *args, check=True, env=None, socket=None):
        argv = ["tmux", "-u", "-S", socket or self.socket, "-f", self.config] + list(args)
        return subprocess.run(argv, check=check, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              env=env, timeout=WAIT_SECONDS)

    def screen(self):
        return self.tmux("capture-pane", "-p", "-J").stdout.decode("utf-8", "replace")

    def wait_for(self, text):
        deadline = time.monotonic() + WAIT_SECONDS
        while time.monotonic() < deadline:
            screen = self.screen()
            if REFUSED in screen:
                self.fail("the pane refused to run tavrin:\n" + screen)
            if text in screen:
                return screen
            time.sleep(POLL_SECONDS)
        self.fail("%r did not appear; the pane shows:\n%s" % (text, self.screen()))

    def after_prompt(self, screen):
        """The pane's non-empty lines from the prompt's to the script's last."""
        lines = [line.rstrip() for line in screen.splitlines() if line.strip()]
        end = max(i for i, line in enumerate(lines) if line.endswith("done"))
        return lines[lines.index(PROMPT) + 1:end + 1]

    def tavrin_pid(self):
        """tavrin, the one child of the foreground job runner, the one child
        of the pane's shell."""
        shell = self.tmux("display-message", "-p", "#{pane_pid}").stdout.decode().strip()
        return only_child(only_child(int(shell)))

    def terminal_mode(self):
        """The pane terminal's icanon and echo flags, as stty names them."""
        tty = self.tmux("display-message", "-p", "#{pane_tty}").stdout.decode().strip()
        flags = subprocess.run(["stty", "-a", "-F", tty], check=True, stdout=subprocess.PIPE,
                               timeout=WAIT_SECONDS).stdout.decode().replace(";", " ").split()
        return {flag for flag in flags if flag.lstrip("-") in ("icanon", "echo")}

    def wait_until(self, what, holds):
        deadline = time.monotonic() + WAIT_SECONDS
        while not holds():
            if time.monotonic() > deadline:
                self.fail("%s did not happen; the pane shows:\n%s" % (what, self.screen()))
            time.sleep(POLL_SECONDS)

    def test_h_shows_the_help_at_once_unechoed_and_the_mode_comes_back(self):
        self.start_pane()
        self.tmux("send-keys", "-l", "h")
        screen = self.wait_for("done")
        lines = self.after_prompt(screen)
        # An echoed "h" would stand in front of the first help line.
        self.assertTrue(lines[0].startswith(HELP_FIRST), screen)
        self.assertEqual(lines[5:], [HELP_LAST, "status=0"] + RESTORED, screen)

    def test_another_key_ends_the_run_without_help(self):
        self.start_pane()
        self.tmux("send-keys", "-l", "q")
        screen = self.wait_for("done")
        self.assertEqual(self.after_prompt(screen), ["status=0"] + RESTORED, screen)

    def test_the_rest_of_a_key_of_several_bytes_is_not_left_for_the_shell(self):
        # One arrow key; then more of them than one read of standard input takes.
        for count in (1, TYPED_AHEAD_KEYS):
            with self.subTest(keys=count):
                self.start_pane()
                self.tmux("send-keys", *["Up"] * count)
                screen = self.wait_for("done")
                self.assertEqual(self.after_prompt(screen), ["status=0"] + RESTORED, screen)

    def test_a_signal_at_the_prompt_ends_the_run_by_that_signal_and_restores_the_mode(self):
        # A run ended by signal N is reported as status 128 + N.
        for key, number in (("C-c", signal.SIGINT), ("C-\\", signal.SIGQUIT),
                            (None, signal.SIGTERM), (None, signal.SIGHUP),
                            (None, signal.SIGALRM), (None, signal.SIGUSR1),
                            (None, signal.SIGRTMIN + 4)):
            with self.subTest(key=key, signal=number):
                self.start_pane()
                if key:
                    self.tmux("send-keys", key)
                else:
                    os.kill(self.tavrin_pid(), number)
                screen = self.wait_for("done")
                self.assertEqual(self.after_prompt(screen)[-4:],
                                 ["status=%d" % (128 + number)] + RESTORED, screen)
                self.assertNotIn(HELP_FIRST, screen)

    def test_a_signal_ignored_on_entry_stays_ignored(self):
        self.start_pane()
        pid = self.tavrin_pid()
        # Caught, SIGUSR2 would end the run before the later, higher SIGTERM.
        os.kill(pid, signal.SIGUSR2)
        os.kill(pid, signal.SIGTERM)
        screen = self.wait_for("done")
        self.assertEqual(self.after_prompt(screen)[-4:],
                         ["status=%d" % (128 + signal.SIGTERM)] + RESTORED, screen)

    def test_a_stop_restores_the_mode_and_sigcont_sets_the_key_mode_again(self):
        # Ctrl-Z, and the signals that a read or a mode change from the
        # background brings.
        for key, number in (("C-z", signal.SIGTSTP), (None, signal.SIGTTIN),
                            (None, signal.SIGTTOU)):
            with self.subTest(key=key, signal=number):
                self.start_pane()
                pid = self.tavrin_pid()
                # Twice: the second stop needs the handler the first one put back.
                for _ in range(2):
                    self.assertEqual(self.terminal_mode(), KEY_MODE)
                    if key:
                        self.tmux("send-keys", key)
                    else:
                        os.kill(pid, number)
                    self.wait_until("a stop", lambda: process_state(pid) == "T")
                    self.assertEqual(self.terminal_mode(), {"icanon", "echo"})
                    os.kill(pid, signal.SIGCONT)
                    self.wait_until("the key mode", lambda: self.terminal_mode() == KEY_MODE)
                self.tmux("send-keys", "-l", "h")
                lines = self.after_prompt(self.wait_for("done"))
                self.assertTrue(lines[0].startswith(HELP_FIRST), lines)
                self.assertEqual(lines[5:], [HELP_LAST, "status=0"] + RESTORED)


def only_child(pid):
    with open("/proc/%d/task/%d/children" % (pid, pid)) as children:
        pids = children.read().split()
    if len(pids) != 1:
        raise AssertionError("process %d has children %r, not one" % (pid, pids))
    return int(pids[0])


def process_state(pid):
    """The one-letter state of /proc/PID/stat: "T" while stopped."""
    with open("/proc/%d/stat" % pid) as stat:
        return stat.read().rpartition(")")[2].split()[0]


if __name__ == "__main__":
    unittest.main()
