"""The two ways in. pip install from a clean copy of the sources into a fresh
virtual environment, offline with the system's setuptools and NumPy, as a
user does: the installed package then paints the batch tool's pixels, is
typed, reports one version everywhere, and uninstalls. cmake --install of
the build: the package lands where the interpreter looks, and works there."""

import os
import pathlib
import re
import shutil
import subprocess
import sys
import textwrap

import sysconfig

import numpy as np
import pytest

import stereopair
from conftest import SOURCE_DIR, read_bmp, run_process

TOKENS = ["type=1", "disparity=-6", "dot-size=3", "draw-all", "occluder=1", "occluder-gray=90", "draw-occluder"]


def copy_sources(target):
    """The sources as a clone has them: no build folders, no git, no installed Node packages."""
    def skip(folder, names):
        top = pathlib.Path(folder) == SOURCE_DIR
        return [n for n in names if n in ("__pycache__", ".git", "node_modules") or n.endswith(".egg-info")
                or (top and (n.startswith("build") or n == "fuzz-out"))]
    shutil.copytree(SOURCE_DIR, target, ignore=skip, symlinks=True)


def test_pip_installs_a_package_that_paints_is_typed_and_uninstalls(tmp_path, batch):
    sources, venv = tmp_path / "src", tmp_path / "venv"
    copy_sources(sources)
    env = {k: v for k, v in os.environ.items() if k not in ("PYTHONPATH", "MYPYPATH", "CMAKE_BUILD_PARALLEL_LEVEL")}
    env.update(PIP_NO_INDEX="1", PIP_DISABLE_PIP_VERSION_CHECK="1")

    def run(*args, cwd=tmp_path):
        return run_process(args, env=env, cwd=cwd)

    run(sys.executable, "-m", "venv", "--system-site-packages", venv)
    python = venv / "bin" / "python"
    # -v shows the build's own output, where it says it compiles, and on every core.
    built = subprocess.run([python, "-m", "pip", "install", "-v", "--no-build-isolation", "."], env=env, cwd=sources,
                           capture_output=True, text=True, check=False)
    assert built.returncode == 0, built.stdout + built.stderr
    assert f"stereopair: compiling the C++ core and module with CMake on {os.cpu_count()} cores" in built.stderr

    program = f"""
        import importlib.metadata, numpy, stereopair
        s = stereopair.Session()
        s.run({TOKENS!r})
        s.save_left("L.bmp")
        s.save_right("R.bmp")
        numpy.save("pair.npy", numpy.stack(s.pair))
        print(stereopair.__file__)
        print(stereopair.__version__, importlib.metadata.version("stereopair"))
    """
    where, versions = run(python, "-c", textwrap.dedent(program)).splitlines()
    assert pathlib.Path(where).is_relative_to(venv)
    expected = batch(TOKENS)
    assert (tmp_path / "L.bmp").read_bytes() == (tmp_path / "batch L.bmp").read_bytes()
    assert (tmp_path / "R.bmp").read_bytes() == (tmp_path / "batch R.bmp").read_bytes()
    left, right = np.load(tmp_path / "pair.npy")
    np.testing.assert_array_equal(left, expected.left)
    np.testing.assert_array_equal(right, read_bmp(tmp_path / "batch R.bmp"))

    project = (SOURCE_DIR / "VERSION").read_text().strip()
    shown = re.search(r"^Version: (.+)$", run(python, "-m", "pip", "show", "stereopair"), re.M).group(1)
    assert versions.split() == [project, project] and shown == project

    # mypy finds the installed package's own types (py.typed and its stubs).
    examples = [SOURCE_DIR / "examples" / name for name in ("trial_loop.py", "stored_trial.py")]
    run(python, "-m", "mypy", "--strict", "--cache-dir", tmp_path / "mypy", *examples)

    run(python, "-m", "pip", "uninstall", "--yes", "stereopair")
    assert not pathlib.Path(where).parent.exists()
    gone = subprocess.run([python, "-c", "import stereopair"], capture_output=True, env=env, cwd=tmp_path, check=False)
    assert gone.returncode != 0


def test_cmake_install_puts_the_package_where_this_interpreter_looks(tmp_path):
    cache = (pathlib.Path(os.environ["STEREOPAIR_BUILD_DIR"]) / "CMakeCache.txt").read_text()
    if not re.search(r"^CMAKE_INSTALL_PREFIX:PATH=/usr/local$", cache, re.M) or re.search(
            r"^STEREOPAIR_PYTHON_INSTALL_DIR:STRING=.", cache, re.M):
        pytest.skip("the build installs elsewhere on purpose")
    stage = tmp_path / "stage"
    env = dict(os.environ, DESTDIR=str(stage))
    run_process([os.environ.get("CMAKE_COMMAND", "cmake"), "--install", os.environ["STEREOPAIR_BUILD_DIR"],
                 "--component", "python"], env=env)
    installed = sorted(p.relative_to(stage) for p in stage.rglob("*") if p.is_file())
    platlib = pathlib.Path(sysconfig.get_path("platlib")).relative_to("/")
    assert installed == sorted(platlib / "stereopair" / name for name in (
        "__init__.py", "__init__.pyi", "py.typed", pathlib.Path(stereopair._stereopair.__file__).name))
    env = dict(os.environ, PYTHONPATH=str(stage / platlib))
    out = run_process([sys.executable, "-c", "import stereopair; print(stereopair.__file__, stereopair.Session())"],
                      env=env, cwd=tmp_path)
    assert out.startswith(str(stage / platlib / "stereopair" / "__init__.py") + " <stereopair.Session type=2")
