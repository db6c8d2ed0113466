"""The code in the read-me and the guides, run as written.

Each snippet runs in a fresh folder that holds `build` (the build folder)
and `examples`, as a clone does, so that the paths it names are the ones a
reader's would be. A snippet that is a fragment of a longer program gets only
the lines it leaves out (a session it refers to, the package on the path),
listed beside it. Every fenced Python, MATLAB and JavaScript block of the
documents, and every code block of the read-me, must be in the table below,
run or with the reason it is not, so a new snippet cannot go untested unseen.
"""

import base64
import os
import pathlib
import re
import shutil
import subprocess

import numpy as np
import pytest

from conftest import read_bmp

SOURCE = pathlib.Path(os.environ["STEREOPAIR_SOURCE_DIR"])
BUILD = pathlib.Path(os.environ["STEREOPAIR_BUILD_DIR"])
OCTAVE = os.environ.get("STEREOPAIR_OCTAVE_CLI", "")
NODE = os.environ.get("STEREOPAIR_NODE", "")
PYTHON = os.environ.get("STEREOPAIR_PYTHON", "/usr/bin/python3")

DOCUMENTS = ["README.md", "docs/python.md", "docs/octave.md", "docs/web.md", "docs/options.md", "docs/windows.md",
             "docs/staircase.md", "docs/rds.md"]


def code_blocks(document):
    """The document's code blocks as (language, text): fenced ones with their
    language, indented ones (the read-me's) with none."""
    lines = (SOURCE / document).read_text(encoding="utf-8").split("\n")
    blocks, at = [], 0
    while at < len(lines):
        fence = re.match(r"^```(\w*)$", lines[at])
        if fence:
            end = lines.index("```", at + 1)
            blocks.append((fence.group(1), "\n".join(lines[at + 1:end]) + "\n"))
            at = end + 1
        elif lines[at].startswith("    ") and (at == 0 or lines[at - 1] == "") and document == "README.md":
            end = at
            while end < len(lines) and (lines[end].startswith("    ") or lines[end] == ""):
                end += 1
            while lines[end - 1] == "":
                end -= 1
            blocks.append(("", "\n".join(line[4:] for line in lines[at:end]) + "\n"))
            at = end
        else:
            at += 1
    return blocks


# (document, the block's first line, how it is run, what it leaves out or why it is not run)
SNIPPETS = [
    ("README.md", "scripts/run     # install", None, "the quick start is what .ci/run runs, on a fresh clone"),
    ("README.md", "build/tools/stereopair-batch save-left=L0.bmp", "shell", ""),
    ("docs/rds.md", "build/tools/stereopair-batch image-size=256 rds-seed=7", "shell", ""),
    ("README.md", "build/app/stereopair --record session.txt", None,
     "needs a person at the window; app.record_replay_test records in the real program and replays"),
    ("README.md", "scripts/setup", None, "python_install installs from a clean copy into a fresh venv with pip"),
    ("README.md", "import pickle, stereopair", "python", ""),
    ("README.md", "s = stereopair.Session();", "octave", "addpath('build/octave');"),
    ("README.md", "const createStereopair = require", "node", ""),
    ("README.md", "node examples/web/serve.js", None, "a server; web_browser runs the example through it"),
    ("docs/python.md", "import stereopair\n\ns = stereopair.Session()                  # as the window", "python", ""),
    ("docs/python.md", "import stereopair\n\nDISTANCE_MM", "python", ""),
    ("docs/python.md", "import secrets\nimport stereopair", "python", ""),
    ("docs/python.md", "import csv, subprocess, sys", "python",
     "import subprocess, sys\nsubprocess.run([sys.executable, 'examples/rds_study.py', '--participant', 'P01', "
     "'--seed', '7', '--simulate', '16', '--trials', '3', '--data', 'rds-study-P01-SEED.csv'], check=True)\n"),
    ("docs/python.md", "import sys\nfrom pathlib import Path\n\nimport numpy as np\nfrom psychopy", None,
     "PsychoPy is not among Debian's packages; python_study runs the study it drives"),
    ("docs/python.md", "from PIL import Image", "python",
     "import stereopair\ns = stereopair.Session()\n"),
    ("docs/python.md", "stored = pickle.dumps(session)", "python",
     "import pickle, stereopair\nsession = stereopair.Session()\n"),
    ("docs/octave.md", "addpath('build/octave')                  % or the installed", "octave", ""),
    ("docs/octave.md", "try", "octave", "addpath('build/octave'); s = stereopair.Session();"),
    ("docs/octave.md", "addpath('build/octave', 'examples')\ndistanceMm", "octave", ""),
    ("docs/octave.md", "mex CXXFLAGS=", None, "MATLAB's own mex: no MATLAB here; the Octave form below is run"),
    ("docs/octave.md", "setenv('CXXFLAGS'", "mex", ""),
    ("docs/octave.md", "addpath('build/octave', 'examples')\nptb_stereo_trial()", "octave-psychtoolbox", ""),
    ("docs/octave.md", "addpath('build/octave', 'examples')\n[seed, word] = entropy_seed()", "octave", "participant = 'P01';"),
    ("docs/octave.md", "addpath('build/octave', 'examples')\ndata = ptb_rds_study()", None,
     "needs a person at a stereo display; octave_example_study runs the study under Xvfb with a simulated observer"),
    ("docs/octave.md", "addpath('examples')\ns = rds_quest('create'", "octave", ""),
    ("docs/web.md", "const createStereopair = require('./build/web/stereopair.js');   // in a page", "page", ""),
    ("docs/web.md", "const createStereopair = require('./build/web/stereopair.js');\n\nconst DISTANCE_MM", "node", ""),
    ("docs/web.md", "import csv, subprocess", "python",
     "import pathlib\npathlib.Path('stereopair-1663683704.csv').write_text("
     "'\"trial_type\",\"trial_index\",\"batch_tokens\"\\n'"
     "'\"canvas-keyboard-response\",\"0\",\"square=plain disparity=-4 state=1663683704 draw-julesz\"\\n'"
     "'\"summary\",\"1\",\"\"\\n')\n"),
    ("docs/web.md", "fetch('https://study.example.org/save'", None,
     "needs the study's own server; web_browser saves the same CSV text through jsPsych"),
    ("docs/windows.md", "mex COMPFLAGS=", None, "MATLAB's mex with Microsoft's compiler, on Windows"),
    ("docs/staircase.md", "import {Staircase", "module", ""),
    ("docs/web.md", "const participantSeed = crypto.getRandomValues", "module",
     "const jsPsych = {data: {addProperties(p) { globalThis.recorded = p; }}};\n"
     "process.on('exit', () => console.log(recorded.participant_seed, String(seedOfNextTrial())));\n"),
    ("docs/staircase.md", "import sys", "python", ""),
]


def find(document, first):
    found = [text for _, text in code_blocks(document) if text.startswith(first)]
    assert len(found) == 1, f"{document}: {len(found)} blocks start with {first!r}"
    return found[0]


def test_every_snippet_is_in_the_table():
    listed = {(document, first) for document, first, _, _ in SNIPPETS}
    for document in DOCUMENTS:
        for language, text in code_blocks(document):
            if document != "README.md" and language not in ("python", "matlab", "js"):
                continue
            assert any(d == document and text.startswith(first) for d, first in listed), \
                f"{document} has a block the table does not list:\n{text}"
    for document, first, _, _ in SNIPPETS:
        find(document, first)


@pytest.fixture
def clone(tmp_path):
    """A folder laid out as a clone is, with the build in it."""
    (tmp_path / "build").symlink_to(BUILD)
    (tmp_path / "examples").symlink_to(SOURCE / "examples")
    return tmp_path


def run(args, cwd, env=None, timeout=600):
    done = subprocess.run(args, cwd=cwd, env={**os.environ, **(env or {})}, capture_output=True, text=True,
                          timeout=timeout, check=False)
    assert done.returncode == 0, f"{args[0]} failed with {done.returncode}:\n{done.stdout}\n{done.stderr}"
    return done.stdout


def snippets(how):
    return [pytest.param(d, first, extra, id=f"{d}: {first.splitlines()[0][:40]}")
            for d, first, h, extra in SNIPPETS if h == how]


@pytest.mark.parametrize("document, first, extra", snippets("shell"))
def test_shell(clone, document, first, extra):
    run(["bash", "-euc", extra + find(document, first)], clone)
    if document == "docs/rds.md":
        assert read_bmp(clone / "rds-left.bmp").shape == (256, 256, 3)
        # Read as the guide says: half-occluded pixels inf, luminance in 0 … 1.
        disparity = np.fromfile(clone / "disparity-left.pfm", "<f4", offset=14).reshape(256, 256)[::-1]
        luminance = np.fromfile(clone / "luminance-left.pfm", "<f4", offset=14).reshape(256, 256)[::-1]
        assert np.isinf(disparity).any() and np.isfinite(disparity).any()
        assert ((luminance >= 0) & (luminance <= 1)).all()
        return
    for name in ["L0.bmp", "R0.bmp", "L1.bmp", "R1.bmp"]:
        assert read_bmp(clone / name).shape == (300, 300, 3), name


@pytest.mark.parametrize("document, first, extra", snippets("python"))
def test_python(clone, document, first, extra):
    code = extra + find(document, first)
    if "from PIL import" in code and subprocess.run([PYTHON, "-c", "import PIL"], check=False).returncode != 0:
        pytest.skip("Pillow, which the guide names as not a dependency, is not installed")
    run([PYTHON, "-c", code], clone, {"PYTHONPATH": str(BUILD / "python")})
    if "stereopair-1663683704.csv" in code:  # the CSV's one trial, remade
        assert read_bmp(clone / "0-L.bmp").shape == read_bmp(clone / "0-R.bmp").shape == (300, 300, 3)
    if "rds-study-P01-SEED.csv" in code:  # the study's first trial, remade
        assert read_bmp(clone / "L.bmp").shape == read_bmp(clone / "R.bmp").shape == (300, 300, 3)


def octave(clone, code):
    if not OCTAVE:
        pytest.skip("no octave-cli")
    return run([OCTAVE, "--no-gui", "--norc", "--no-history", "--eval", code], clone)


@pytest.mark.parametrize("document, first, extra", snippets("octave"))
def test_octave(clone, document, first, extra):
    octave(clone, extra + find(document, first))


def test_octave_error_snippet_says_what_it_shows(clone):
    shown = octave(clone, "addpath('build/octave'); s = stereopair.Session();\n" + find("docs/octave.md", "try"))
    assert "stereopair:ActionError:divisionByZero\n0 による浮動小数点数除算.\n" in shown
    assert "division-by-zero" in shown


# The real Psychtoolbox, on a virtual X server with software OpenGL, as the
# example's own test runs it; a flip missed there is the server's, not the
# snippet's, so only that the flips happened is checked.
@pytest.mark.parametrize("document, first, extra", snippets("octave-psychtoolbox"))
def test_octave_psychtoolbox(clone, document, first, extra):
    if not OCTAVE or subprocess.run([OCTAVE, "--no-gui", "--norc", "--eval", "exit(isempty(which('Screen')))"],
                                    capture_output=True, check=False).returncode != 0:
        pytest.skip("no Psychtoolbox for Octave")
    run([str(SOURCE / "tests" / "app" / "with_xvfb.sh"), OCTAVE, "--no-gui", "--norc", "--no-history", "--eval",
         find(document, first) + "assert(missed >= 0 && numel(flips) > 0);"],
        clone, {"LIBGL_ALWAYS_SOFTWARE": "1", "DBUS_FATAL_WARNINGS": "0"})


# The command as written compiles the gateway into build/octave/+stereopair,
# so it runs in a clone whose build folder is a copy of the package beside
# links to the rest.
@pytest.mark.parametrize("document, first, extra", snippets("mex"))
def test_mex(clone, document, first, extra):
    if not OCTAVE:
        pytest.skip("no octave-cli")
    (clone / "build").unlink()
    (clone / "build").mkdir()
    for entry in BUILD.iterdir():
        if entry.name != "octave":
            (clone / "build" / entry.name).symlink_to(entry)
    shutil.copytree(BUILD / "octave", clone / "build" / "octave", symlinks=True)
    gateway = next((clone / "build" / "octave" / "+stereopair").glob("gateway.mex"))
    gateway.unlink()
    (clone / "bindings").symlink_to(SOURCE / "bindings")
    octave(clone, find(document, first) + "s = stereopair.Session(); s.drawAll(); assert(isequal(size(s.left), [300 300 3]));")
    assert gateway.exists()


def node(clone, name, code):
    if not NODE:
        pytest.skip("no node")
    (clone / name).write_text(code, encoding="utf-8")
    return run([NODE, name], clone)


@pytest.mark.parametrize("document, first, extra", snippets("node"))
def test_node_as_common_js_and_as_an_es_module(clone, document, first, extra):
    code = find(document, first)
    common = node(clone, "snippet.js", code)
    required = re.search(r"^const (\w+) = require\(('[^']+')\);$", code, re.M)
    module = node(clone, "snippet.mjs", code.replace(required.group(0),
                                                     f"import {required.group(1)} from {required.group(2)};"))
    assert common == module != ""
    if "console.log(s.left.length)" in code:
        assert common == "360000\n"
    if "-8 arcmin asked: -5 pixels, -7.54 arcmin shown" in code:
        first_record = re.search(r"asked: -8,\s+pixels: (-?\d+),\s+shown_arcmin: (-?[\d.]+)", common)
        assert first_record and (first_record.group(1), round(float(first_record.group(2)), 2)) == ("-5", -7.54), common


@pytest.mark.parametrize("document, first, extra", snippets("module"))
def test_node_es_module(clone, document, first, extra):
    assert node(clone, "snippet.mjs", extra + find(document, first)) != ""


# A page's canvas, stood in for by what it is handed: the snippet's image must
# be the batch tool's start-up-then-tokens pair.
@pytest.mark.parametrize("document, first, extra", snippets("page"))
def test_page(clone, document, first, extra):
    code = find(document, first)
    tokens = re.search(r"s\.run\(\[(.*)\]\)", code).group(1)
    shown = node(clone, "page.js", "class ImageData { constructor(data, w, h) { Object.assign(this, {data, w, h}); } }\n"
                 "const context = {putImageData(image, x, y) { console.log(image.w, image.h, x, y, "
                 "Buffer.from(image.data).toString('base64')); }};\n" + code)
    width, height, x, y, data = shown.split()
    assert (width, height, x, y) == ("300", "300", "0", "0")
    batch = BUILD / "tools" / "stereopair-batch"
    run([str(batch), *re.findall(r"'([^']*)'", tokens), "save-left=L.bmp"], clone)
    drawn = np.frombuffer(base64.b64decode(data), np.uint8).reshape(300, 300, 4)
    np.testing.assert_array_equal(drawn[:, :, :3], read_bmp(clone / "L.bmp"))
    assert (drawn[:, :, 3] == 255).all()
