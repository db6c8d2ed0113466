"""The package's types: the examples pass mypy --strict on its stubs, the stubs
match the module, and stubs generated from the module itself are valid."""

import os
import pathlib
import subprocess
import sys

import stereopair
from conftest import SOURCE_DIR

PACKAGE_PARENT = str(pathlib.Path(stereopair.__file__).parents[1])
HERE = pathlib.Path(__file__).resolve().parent


def run(args, tmp_path, cwd=None):
    env = dict(os.environ, PYTHONPATH=PACKAGE_PARENT, MYPYPATH=PACKAGE_PARENT)
    done = subprocess.run([sys.executable, *args], capture_output=True, text=True, env=env, cwd=cwd, check=False)
    assert done.returncode == 0, done.stdout + done.stderr
    return done.stdout


def test_the_package_is_typed():
    folder = pathlib.Path(stereopair.__file__).parent
    assert (folder / "py.typed").exists() and (folder / "__init__.pyi").exists()


def test_the_examples_pass_mypy_strict(tmp_path):
    examples = [str(SOURCE_DIR / "examples" / name) for name in ("trial_loop.py", "stored_trial.py")]
    run(["-m", "mypy", "--strict", "--cache-dir", str(tmp_path), *examples], tmp_path)


def test_the_stubs_match_the_module(tmp_path):
    run(["-m", "mypy.stubtest", "--allowlist", str(HERE / "stubtest_allowlist.txt"), "stereopair"], tmp_path,
        cwd=tmp_path)


def test_stubs_generated_from_the_module_are_valid(tmp_path):
    # Docstrings that start like "name: text" would be read as types here.
    run(["-c", "import sys; from mypy.stubgen import main; sys.argv[1:] = ['-p', 'stereopair', '-o', 'stubs']; main()"],
        tmp_path, cwd=tmp_path)
    run(["-m", "mypy", "--cache-dir", str(tmp_path / "cache"), "stubs/stereopair/_stereopair.pyi"], tmp_path,
        cwd=tmp_path)
