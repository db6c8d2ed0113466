"""How the Python package fares where a process is at risk, counted over many
more runs than the tests make: Ctrl-C sent into a long run (the time until
KeyboardInterrupt is raised), exits while a daemon thread paints (their exit
statuses), and forks while another thread paints (children that finished,
and children that hung and were killed after 5 s).

    /usr/bin/python3 bench/python_hazards.py [BUILD_DIR] [--interrupts N] [--exits N] [--forks N]
"""

import argparse
import collections
import os
import pathlib
import signal
import statistics
import subprocess
import sys
import textwrap
import threading
import time

EXIT_PROGRAM = """
    import threading, time
    import stereopair
    session = stereopair.Session()
    started = threading.Event()
    def paint():
        while True:
            session.draw_all()
            started.set()
    threading.Thread(target=paint, daemon=True).start()
    started.wait()
    time.sleep(0.01)
"""


def interrupt_delays(stereopair, count):
    delays = []
    for _ in range(count):
        session, sent = stereopair.Session(), []

        def interrupt():
            sent.append(time.perf_counter())
            os.kill(os.getpid(), signal.SIGINT)

        timer = threading.Timer(0.5, interrupt)
        timer.start()
        try:
            session.run(["draw-all"] * 40000)
        except KeyboardInterrupt:
            delays.append(time.perf_counter() - sent[0])
        timer.join()
    return delays


def exit_statuses(build, count):
    env = dict(os.environ, PYTHONPATH=str(build / "python"))
    return collections.Counter(
        subprocess.run([sys.executable, "-c", textwrap.dedent(EXIT_PROGRAM)], env=env, check=False).returncode
        for _ in range(count))


def forks(stereopair, count):
    session, stop = stereopair.Session(), threading.Event()

    def paint():
        while not stop.is_set():
            session.draw_all()

    painter = threading.Thread(target=paint)
    painter.start()
    finished = hung = 0
    for _ in range(count):
        pid = os.fork()
        if pid == 0:
            session.field("disparity")
            session.draw_all()
            os._exit(0)
        deadline = time.monotonic() + 5
        while (done := os.waitpid(pid, os.WNOHANG)) == (0, 0) and time.monotonic() < deadline:
            time.sleep(0.001)
        if done == (0, 0):
            os.kill(pid, signal.SIGKILL)
            os.waitpid(pid, 0)
            hung += 1
        else:
            finished += os.waitstatus_to_exitcode(done[1]) == 0
    stop.set()
    painter.join()
    return finished, hung


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build", nargs="?", default="build", type=pathlib.Path)
    parser.add_argument("--interrupts", type=int, default=10)
    parser.add_argument("--exits", type=int, default=50)
    parser.add_argument("--forks", type=int, default=200)
    args = parser.parse_args()
    build = args.build.resolve()
    sys.path.insert(0, str(build / "python"))
    import stereopair

    delays = interrupt_delays(stereopair, args.interrupts)
    print(f"Ctrl-C into run: KeyboardInterrupt after {statistics.median(delays) * 1e3:.1f} ms "
          f"(median of {len(delays)}; {min(delays) * 1e3:.1f} ... {max(delays) * 1e3:.1f})")
    statuses = exit_statuses(build, args.exits)
    print(f"exits with a daemon thread painting: statuses {dict(statuses)}")
    finished, hung = forks(stereopair, args.forks)
    print(f"forks with another thread painting: {finished} children finished, {hung} hung")


if __name__ == "__main__":
    main()
