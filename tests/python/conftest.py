"""What the Python suites share: the batch tool as the reference, BMP files
read back as arrays, a session's whole visible state, and running programs."""

import os
import pathlib
import re
import subprocess
import sys
import textwrap

import numpy as np
import pytest

SOURCE_DIR = pathlib.Path(os.environ.get("STEREOPAIR_SOURCE_DIR", pathlib.Path(__file__).parents[2]))
BUILD_DIR = SOURCE_DIR / "build"
BATCH = os.environ.get("STEREOPAIR_BATCH", str(BUILD_DIR / "tools" / "stereopair-batch"))

# Run by hand (python3 -m pytest tests/python), the module comes from build/.
try:
    import stereopair
except ImportError:
    sys.path.insert(0, str(BUILD_DIR / "python"))
    import stereopair

# Where the package is imported from, for other interpreters.
PACKAGE_PARENT = str(pathlib.Path(stereopair.__file__).parents[1])


def read_bmp(path):
    """A saved image as an (N, N, 3) RGB array, row 0 at the top."""
    data = pathlib.Path(path).read_bytes()
    side = int.from_bytes(data[18:22], "little")
    assert data[:2] == b"BM" and len(data) == 54 + side * side * 4 and data[22:26] == data[18:22]
    rows = np.frombuffer(data, np.uint8, offset=54).reshape(side, side, 4)
    return rows[::-1, :, 2::-1]


class BatchRun:
    def __init__(self, left, right, errors, status):
        self.left, self.right, self.errors, self.status = left, right, errors, status


@pytest.fixture
def batch(tmp_path):
    """Runs stereopair-batch on the tokens, then saves both images."""

    def run(tokens):
        left, right = tmp_path / "batch L.bmp", tmp_path / "batch R.bmp"
        done = subprocess.run([BATCH, *tokens, f"save-left={left}", f"save-right={right}"],
                              capture_output=True, check=False)
        # The batch tool names a failing field before the window's text, unless
        # the text names it already (a strict refusal); the session's errors
        # are that text alone.
        errors = re.sub(r"^[a-z-]+: (?!-?[0-9]+ is outside )", "", os.fsdecode(done.stderr), flags=re.M)
        return BatchRun(read_bmp(left), read_bmp(right), errors, done.returncode)

    return run


def visible_state(session):
    """Everything a session shows: the fourteen fields, the random state, the options, both images."""
    return ([session.field(n) for n in range(1, 15)], session.random_state, session.options,
            session.left.tobytes(), session.right.tobytes())


def run_process(args, env=None, cwd=None, timeout=None):
    """Runs a program to its end and gives what it printed; a failure or a hang fails, with its output."""
    args = [str(a) for a in args]
    try:
        done = subprocess.run(args, capture_output=True, text=True, env=env, cwd=cwd, timeout=timeout, check=False)
    except subprocess.TimeoutExpired as hung:
        raise AssertionError(f"{args} hung after: {hung.stdout!r}") from None
    assert done.returncode == 0, f"{args} ended with {done.returncode}:\n{done.stdout}\n{done.stderr}"
    return done.stdout


def python_env(**more):
    """The environment for another interpreter that imports this package."""
    return dict(os.environ, PYTHONPATH=PACKAGE_PARENT, **more)


def run_python(program, timeout=60):
    """Runs a program (indented as in the test) in a new interpreter with this package."""
    return run_process([sys.executable, "-c", textwrap.dedent(program)], env=python_env(), timeout=timeout)
