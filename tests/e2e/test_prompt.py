"""The key prompt after a scan, on a real terminal (a tmux pane).

tavrin runs with no arguments, so it scans first: the pane's command runs in
a fresh network namespace of its own (unshare -n) that holds no IPv4 address
but loopback, where the scan walks nothing.  The command checks that before
it starts tavrin and refuses otherwise.  Needs root and tmux.
"""

import os
import shlex
import shutil
import signal
import subprocess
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

# Runs in the pane: refuse unless this is a new network namespace without any
# IPv4 address but loopback; then tavrin (the script's arguments), its status
# and the terminal's mode.
# A trap that is not "ignore" lets the shell outlive a Ctrl-C meant for tavrin
# while tavrin still gets the default action.
PANE_SCRIPT = r"""
if [ "$(readlink /proc/self/ns/net)" = "$OUTER_NET" ] ||
   ip -4 -o addr | grep -v ' inet 127\.0\.0\.1/' | grep -q inet; then
    echo "%s"; exit 1
fi
trap : INT QUIT
ulimit -c 0
"$@"
echo "status=$?"
stty -a | tr -s ' ;\n' '\n\n\n' | grep -x -e icanon -e -icanon -e echo -e -echo | tr '\n' ' '
echo "done"
""" % REFUSED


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
        env = dict(os.environ, LC_ALL="C.UTF-8")
        pane_command = "unshare -n env OUTER_NET=%s sh %s %s" % (
            shlex.quote(os.readlink("/proc/self/ns/net")), shlex.quote(self.script),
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
        """tavrin, the one child of the pane's shell."""
        shell = self.tmux("display-message", "-p", "#{pane_pid}").stdout.decode().strip()
        with open("/proc/%s/task/%s/children" % (shell, shell)) as children:
            return int(children.read().split()[0])

    def test_h_shows_the_help_at_once_unechoed_and_the_mode_comes_back(self):
        self.start_pane()
        self.tmux("send-keys", "-l", "h")
        screen = self.wait_for("done")
        lines = self.after_prompt(screen)
        # An echoed "h" would stand in front of the first help line.
        self.assertTrue(lines[0].startswith(HELP_FIRST), screen)
        self.assertEqual(lines[5:], [HELP_LAST, "status=0", "icanon echo done"], screen)

    def test_another_key_ends_the_run_without_help(self):
        self.start_pane()
        self.tmux("send-keys", "-l", "q")
        screen = self.wait_for("done")
        self.assertEqual(self.after_prompt(screen), ["status=0", "icanon echo done"], screen)

    def test_a_signal_at_the_prompt_ends_the_run_by_that_signal_and_restores_the_mode(self):
        # The shell reports a run ended by signal N as status 128 + N.
        for key, number in (("C-c", signal.SIGINT), ("C-\\", signal.SIGQUIT),
                            (None, signal.SIGTERM), (None, signal.SIGHUP)):
            with self.subTest(key=key, signal=number.name):
                self.start_pane()
                if key:
                    self.tmux("send-keys", key)
                else:
                    os.kill(self.tavrin_pid(), number)
                screen = self.wait_for("done")
                # Before them, the shell may name the signal ("Terminated").
                self.assertEqual(self.after_prompt(screen)[-2:],
                                 ["status=%d" % (128 + number), "icanon echo done"], screen)
                self.assertNotIn(HELP_FIRST, screen)


if __name__ == "__main__":
    unittest.main()
