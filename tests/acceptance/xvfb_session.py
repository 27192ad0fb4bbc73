#!/usr/bin/python3
"""Runs a command in an X server of its own: xvfb_session.py [-a] [-s "-screen 0 WxHxD"] command...

It takes xvfb-run's options, but the server picks a free display itself and starts are taken one at
a time, so runs started at the same moment (ctest -j) never share a display or remove each other's
socket. The server ends with the command, also when this script is stopped by SIGTERM or SIGINT;
it stays in this script's process group, so killing the group ends it too. Exit code: the command's.
"""

import os
import signal
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from acceptance_support import XServer  # noqa: E402


def main(arguments):
    screen = "1600x1200x24"
    while arguments and arguments[0] in ("-a", "-s"):
        if arguments[0] == "-s" and len(arguments) > 1:
            words = arguments[1].split()
            if len(words) >= 3 and words[0] == "-screen":
                screen = words[2]
            arguments = arguments[2:]
        else:
            arguments = arguments[1:]
    if not arguments:
        print(__doc__.strip().splitlines()[0], file=sys.stderr)
        return 2

    def stop(number, _frame):
        raise SystemExit(128 + number)

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    server = XServer(screen, own_session=False)
    child = None
    try:
        environment = dict(os.environ, DISPLAY=server.display)
        environment.pop("WAYLAND_DISPLAY", None)
        child = subprocess.Popen(arguments, env=environment)
        code = child.wait()
        if code != 0 and server.state():
            print(server.state(), file=sys.stderr, flush=True)
        return code
    finally:
        if child is not None and child.poll() is None:
            child.terminate()
            try:
                child.wait(timeout=10)
            except subprocess.TimeoutExpired:
                child.kill()
                child.wait()
        server.stop()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
