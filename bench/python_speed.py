"""A dense pair at dot size 1 made through the Python module, both arrays
read, against the C++ benchmark's "Dense/1" (the same action on the core),
against the pure-NumPy peer in bench/numpy_peer.py, whose pixels are
checked equal to the module's first, and against the NumPy peer written for
speed alone (BitsPair: one random bit per cell from NumPy's generator,
broadcast writes of 32-bit pixel words; the same picture, other pixels). The three are measured in turns, in one
run, as CPU time of the process (so that other work on the machine counts
as little as it can), and the medians of the turns compared.

Beside them, the research random-dot painter: draw_rds() of a scattered
pair at 512 px, dot size 2, density 0.5, a new frame each call, against the
C++ benchmark's "Rds/512/0".

    /usr/bin/python3 bench/python_speed.py [BUILD_DIR] [--rounds N] [--seconds S]
"""

import argparse
import json
import pathlib
import statistics
import subprocess
import sys
import time

HERE = pathlib.Path(__file__).resolve().parent


def per_call(action, seconds):
    """CPU seconds per call of action, over about `seconds` of calls."""
    action()
    calls, start = 0, time.process_time()
    batch = 1
    while True:
        for _ in range(batch):
            action()
        calls += batch
        elapsed = time.process_time() - start
        if elapsed >= seconds:
            return elapsed / calls
        batch *= 2


def cpp_bench(build, seconds, program="stimulus_bench", name="Dense/1"):
    done = subprocess.run([str(build / "bench" / program), f"--benchmark_filter=^{name}$",
                           f"--benchmark_min_time={seconds}", "--benchmark_format=json"],
                          capture_output=True, text=True, check=True)
    (result,) = json.loads(done.stdout)["benchmarks"]
    assert result["time_unit"] == "us"
    return result["cpu_time"] / 1e6


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build", nargs="?", default="build", type=pathlib.Path)
    parser.add_argument("--rounds", type=int, default=9)
    parser.add_argument("--seconds", type=float, default=0.5)
    args = parser.parse_args()

    sys.path[:0] = [str(args.build.resolve() / "python"), str(HERE)]
    import numpy as np
    import stereopair
    from numpy_peer import BitsPair, DensePair

    session = stereopair.Session()
    session.set_field("dot-size", "1")
    peer = DensePair(dot_size=1)
    bits_peer = BitsPair(dot_size=1)

    for state, disparity in [(0, 4), (4294967295, -7), (session.random_state, 13)]:
        session.random_state = state
        session.set_field("disparity", str(disparity))
        session.draw_julesz()
        left, right, after = peer.draw(state, disparity)
        if not (np.array_equal(left, session.left) and np.array_equal(right, session.right)
                and after == session.random_state):
            sys.exit(f"the NumPy peer's pixels differ from the module's (state {state}, disparity {disparity})")
    session.set_field("disparity", "4")

    def module_pair():
        session.draw_julesz()
        return session.left, session.right

    state = [0]

    def numpy_pair():
        left, right, state[0] = peer.draw(state[0], 4)
        return left, right

    rds = stereopair.Session()
    rds.set_option("image-size", 512)

    def module_rds():
        rds.set_option("rds-frame", rds.option("rds-frame") + 1)
        rds.draw_rds()

    # The pair against the faster peer at each size and dot size.
    grid = {}
    for size in (300, 600):
        for dot in (1, 2):
            at = stereopair.Session()
            at.set_option("image-size", size)
            at.set_field("dot-size", str(dot))

            def pair(at=at):
                at.draw_julesz()
                return at.left, at.right

            grid[f"{size}/{dot}"] = (pair, BitsPair(dot_size=dot, side=size))

    times = {"C++": [], "module": [], "NumPy": [], "NumPy, 1 bit a cell": [], "C++ rds": [], "module rds": []}
    for name in grid:
        times[f"module {name}"] = []
        times[f"1 bit a cell {name}"] = []
    for _ in range(args.rounds):
        for name, (pair, bits) in grid.items():
            times[f"module {name}"].append(per_call(pair, args.seconds))
            times[f"1 bit a cell {name}"].append(per_call(lambda bits=bits: bits.draw(2), args.seconds))
        times["C++ rds"].append(cpp_bench(args.build, args.seconds, "rds_bench", "Rds/512/0"))
        times["module rds"].append(per_call(module_rds, args.seconds))
        times["C++"].append(cpp_bench(args.build, args.seconds))
        times["module"].append(per_call(module_pair, args.seconds))
        times["NumPy"].append(per_call(numpy_pair, args.seconds))
        times["NumPy, 1 bit a cell"].append(per_call(lambda: bits_peer.draw(2), args.seconds))

    median = {name: statistics.median(values) for name, values in times.items()}
    for name, value in median.items():
        spread = f"{min(times[name]) * 1e6:.0f} ... {max(times[name]) * 1e6:.0f}"
        print(f"{name:20s} {value * 1e6:8.1f} us per pair (median of {args.rounds}; {spread})")
    print(f"module / C++:   {median['module'] / median['C++']:.2f}")
    print(f"NumPy / C++:    {median['NumPy'] / median['C++']:.2f}")
    print(f"NumPy / module: {median['NumPy'] / median['module']:.2f}")
    print(f"NumPy, 1 bit a cell / module: {median['NumPy, 1 bit a cell'] / median['module']:.2f}")
    print(f"module rds / C++ rds: {median['module rds'] / median['C++ rds']:.2f}")
    for name in grid:
        print(f"1 bit a cell / module at {name}: {median[f'1 bit a cell {name}'] / median[f'module {name}']:.2f}")


if __name__ == "__main__":
    main()
