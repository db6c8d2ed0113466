"""The package's types: the examples pass mypy --strict on its stubs, the stubs
match the module, and stubs generated from the module itself are valid."""

import pathlib
import sys

import stereopair
from conftest import PACKAGE_PARENT, SOURCE_DIR, python_env, run_process

HERE = pathlib.Path(__file__).resolve().parent


def run(args, cwd=None):
    return run_process([sys.executable, *args], env=python_env(MYPYPATH=PACKAGE_PARENT), cwd=cwd)


def test_the_package_is_typed():
    folder = pathlib.Path(stereopair.__file__).parent
    assert (folder / "py.typed").exists() and (folder / "__init__.pyi").exists()


def test_the_examples_pass_mypy_strict(tmp_path):
    examples = [str(SOURCE_DIR / "examples" / name) for name in ("trial_loop.py", "stored_trial.py", "staircase.py", "rds_study.py")]
    run(["-m", "mypy", "--strict", "--cache-dir", str(tmp_path), *examples])


def test_the_stubs_match_the_module(tmp_path):
    run(["-m", "mypy.stubtest", "--allowlist", str(HERE / "stubtest_allowlist.txt"), "stereopair"], cwd=tmp_path)


def test_stubs_generated_from_the_module_are_valid(tmp_path):
    # Docstrings that start like "name: text" would be read as types here.
    run(["-c", "import sys; from mypy.stubgen import main; sys.argv[1:] = ['-p', 'stereopair', '-o', 'stubs']; main()"],
        cwd=tmp_path)
    run(["-m", "mypy", "--cache-dir", str(tmp_path / "cache"), "stubs/stereopair/_stereopair.pyi"], cwd=tmp_path)
