"""Dense pairs at dot size 1 through the Python package, each drawn and both
images read, in threads: the same number of pairs made by one thread on one
session, then by two threads on two sessions at once (the speed-up of two
against one is what the GIL let go buys on a machine with two cores or more),
and by two processes (no GIL shared: what the machine itself gives two
workers at that moment); and one thread's pairs alone, then beside a thread
spinning in pure Python. Wall-clock time, the settings measured in turns,
medians of the turns.

    /usr/bin/python3 bench/python_threads.py [BUILD_DIR] [--rounds N] [--pairs N] [--switch-interval S]
"""

import argparse
import multiprocessing
import pathlib
import statistics
import sys
import threading
import time


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build", nargs="?", default="build", type=pathlib.Path)
    parser.add_argument("--rounds", type=int, default=9)
    parser.add_argument("--pairs", type=int, default=400, help="pairs per turn (default 400)")
    parser.add_argument("--switch-interval", type=float, help="sys.setswitchinterval, in seconds (default 0.005)")
    args = parser.parse_args()
    if args.switch_interval:
        sys.setswitchinterval(args.switch_interval)

    sys.path.insert(0, str(args.build.resolve() / "python"))
    import stereopair

    def new_session():
        session = stereopair.Session()
        session.set_field("dot-size", "1")
        return session

    def make_pairs(session, count):
        for _ in range(count):
            session.draw_julesz()
            session.left, session.right

    def in_threads(*jobs):
        threads = [threading.Thread(target=job) for job in jobs]
        start = time.perf_counter()
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        return time.perf_counter() - start

    n = args.pairs

    def one_thread():
        session = new_session()
        return in_threads(lambda: make_pairs(session, n))

    def two_threads():
        a, b = new_session(), new_session()
        return in_threads(lambda: make_pairs(a, n // 2), lambda: make_pairs(b, n - n // 2))

    def two_processes():
        context = multiprocessing.get_context("fork")
        start = context.Event()

        def job(count):
            session = new_session()
            start.wait()
            make_pairs(session, count)

        workers = [context.Process(target=job, args=(count,)) for count in (n // 2, n - n // 2)]
        for worker in workers:
            worker.start()
        time.sleep(0.2)  # both made their session and wait
        began = time.perf_counter()
        start.set()
        for worker in workers:
            worker.join()
        return time.perf_counter() - began

    def beside_a_spinner():
        session, done = new_session(), threading.Event()

        def spin():
            while not done.is_set():
                pass

        spinner = threading.Thread(target=spin)
        spinner.start()
        elapsed = in_threads(lambda: make_pairs(session, n))
        done.set()
        spinner.join()
        return elapsed

    turns = {"one thread, one session": one_thread, "two threads, two sessions": two_threads,
             "two processes, a session each": two_processes, "one thread beside a spinning thread": beside_a_spinner}
    times = {name: [] for name in turns}
    for _ in range(args.rounds):
        for name, turn in turns.items():
            times[name].append(turn() / n)

    median = {name: statistics.median(values) for name, values in times.items()}
    for name, value in median.items():
        spread = f"{min(times[name]) * 1e6:.0f} ... {max(times[name]) * 1e6:.0f}"
        print(f"{name:36s} {value * 1e6:8.1f} us per pair (median of {args.rounds}; {spread})")
    one, two, processes, spun = (median[name] for name in turns)
    print(f"two threads' speed-up over one: {one / two:.2f}")
    print(f"two processes' speed-up over one thread: {one / processes:.2f}")
    print(f"beside a spinning thread / alone: {spun / one:.2f}")


if __name__ == "__main__":
    main()
