"""The study example, examples/rds_study.py: a row of its data file paints
its trial's pair again in the batch tool, byte for byte; every session draws
its own seed and records it, and a given seed repeats the session; the
painter shows what the staircase asked for, to 1/1024 px; simulated
sessions through the painter find thresholds below a pixel; a participant
answers at the terminal, and a session stopped by a signal keeps every
answered trial; and what it refuses it refuses before any data, or with the
trials before."""

import csv
import importlib.util
import math
import pathlib
import re
import signal
import subprocess
import sys

import numpy as np
import pytest

from conftest import BATCH, SOURCE_DIR, python_env, run_process

STUDY = SOURCE_DIR / "examples" / "rds_study.py"
_spec = importlib.util.spec_from_file_location("rds_study", STUDY)
rds_study = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(rds_study)

SEED_LINE = re.compile(r"seed (\d+) \((drawn from the operating system|given)\), in every row of (.+)")


def study(*args, cwd=None, stdin=None):
    """Runs the study to its end: its status and what it printed."""
    done = subprocess.run([sys.executable, STUDY, *map(str, args)], capture_output=True, text=True, cwd=cwd,
                          env=python_env(), input=stdin, timeout=120, check=False)
    return done.returncode, done.stdout, done.stderr


def rows(path):
    with open(path, newline="", encoding="utf-8") as file:
        return list(csv.DictReader(file))


def test_each_row_paints_its_trials_pair_again_in_the_batch_tool(tmp_path):
    data, pairs = tmp_path / "data.csv", tmp_path / "pairs"
    status, out, err = study("--simulate", 16, "--seed", 2**64 - 1, "--trials", 10, "--catch-rate", 0.3,
                             "--image-size", 128, "--set", "rds-dot-size=1.5", "--data", data, "--save-pairs", pairs)
    assert status == 0, err
    table = rows(data)
    options = re.findall(r"^  (rds-[a-z-]+) ", run_process([BATCH, "--help"]), flags=re.M)
    assert len(options) == 20 and set(options) <= set(table[0]), options
    assert list(table[0]) == list(rds_study.COLUMNS)
    assert sum(row["catch"] == "1" for row in table) >= 1 and sum(row["catch"] == "0" for row in table) == 10
    shown = set()
    for row in table:
        left, right = tmp_path / "L.bmp", tmp_path / "R.bmp"
        tokens = [f"image-size={row['image-size']}", *(f"{name}={row[name]}" for name in options)]
        run_process([BATCH, *tokens, "draw-rds", f"save-left={left}", f"save-right={right}"])
        painted = [pairs / f"trial-{int(row['trial']):03d}-{eye}.bmp" for eye in ("left", "right")]
        assert left.read_bytes() == painted[0].read_bytes(), row
        assert right.read_bytes() == painted[1].read_bytes(), row
        assert (row["rds-seed"], row["rds-frame"], row["rds-dot-size"]) == (str(2**64 - 1), row["trial"], "1.5")
        shown.add(painted[0].read_bytes())
        if row["catch"] == "1":
            assert (row["depth"], row["correct"], float(row["rds-disparity"]), float(row["shown_px"])) == \
                ("catch", "", 0, 0)
        else:
            assert row["correct"] == str(int(row["response"] == row["depth"]))
    assert len(shown) == len(table)  # new dots every trial


def test_a_session_draws_its_own_seed_records_it_and_a_given_seed_repeats_it(tmp_path):
    seeds = []
    for run in range(2):
        status, out, err = study("--simulate", 33, "--trials", 3, "--participant", "P07", cwd=tmp_path)
        assert status == 0, err
        seed, how, name = SEED_LINE.match(out).groups()
        assert how == "drawn from the operating system" and name == f"rds-study-P07-{seed}.csv"
        assert {(row["rds-seed"], row["participant"]) for row in rows(tmp_path / name)} == {(seed, "P07")}
        seeds.append(seed)
    assert seeds[0] != seeds[1]
    status, out, err = study("--simulate", 33, "--trials", 3, "--participant", "P07", "--seed", seeds[0],
                             "--data", tmp_path / "again.csv")
    assert status == 0 and SEED_LINE.match(out).group(2) == "given", err
    assert (tmp_path / "again.csv").read_bytes() == (tmp_path / f"rds-study-P07-{seeds[0]}.csv").read_bytes()


def test_the_painter_shows_the_disparity_asked_for_to_1_1024_px():
    estimate, table = rds_study.simulate(8, seed=3, trials=20, catch_rate=0.2)
    viewing = (570.0, 0.28)
    for row in table:
        asked, shown = row["asked_px"], row["shown_px"]
        assert shown * 1024 == round(float(row["rds-disparity"]) * 1024), row
        assert abs(shown - asked) <= 1 / 2048 + 1e-12, row
        assert row["asked_arcsec"] == pytest.approx(math.copysign(rds_study.staircase.arcsec_for_pixels(
            abs(asked), *viewing), asked), abs=1e-9)
        assert abs(row["shown_arcsec"] - row["asked_arcsec"]) < 0.06  # 1/2048 px is 0.049 arcsec here
        assert (row["depth"] == "near") == (shown < 0) and (row["depth"] == "catch") == (shown == 0)
    assert min(abs(row["shown_px"]) for row in table if not row["catch"]) < 0.25


def test_simulated_sessions_through_the_painter_find_sub_pixel_thresholds():
    # The staircase's own 200-run figures are python_staircase's; here ten
    # whole sessions per threshold, painted, the observer seeing what was shown.
    for result in rds_study.recovery(runs=10):
        assert result["within"] >= 0.8, result


def test_a_participant_answers_at_the_terminal_and_q_stops(tmp_path):
    data = tmp_path / "P01.csv"
    status, out, err = study("--participant", "P01", "--data", data, "--catch-rate", 0, stdin="n\nsideways\nFAR\nq\n")
    assert status == 0, err
    shown = re.findall(r"trial (\d+): left eye (\S+), right eye (\S+)$", out, flags=re.M)
    assert [trial for trial, _, _ in shown] == ["0", "1", "2"]
    assert out.count("'sideways': answer n (near: in front) or f (far: behind), or q to stop") == 1
    assert "stopped" in out
    table = rows(data)
    assert [row["response"] for row in table] == ["near", "far"]
    for _, left, right in shown:  # beside the data file unless told
        for name in (left, right):
            assert pathlib.Path(name).parent == tmp_path / "P01-pairs" and pathlib.Path(name).is_file(), name


# [what, arguments, status, what stderr says, whether a data file is made]
REFUSALS = [
    ("a seed of 2^64", ["--seed", 2**64], 2, "a seed is a whole number 0 ... 2^64 - 1", False),
    ("a negative seed", ["--seed=-1"], 2, "a seed is a whole number", False),
    ("a participant that names another folder", ["--participant", "../x"], 2, "a participant is letters", False),
    ("a threshold of 0", ["--simulate", 0], 2, "must be positive", False),
    ("an option that is not the painter's", ["--set", "disparity=3"], 2, "one of the painter's options", False),
    ("the study's own seed", ["--set", "rds-seed=3"], 2, "rds-seed is the study's own", False),
    ("a study without a target", ["--set", "rds-target=none"], 2, "the study needs a target", False),
    ("a data file in a folder that is not there", ["--data", "missing/data.csv"], 2, "cannot make missing/data.csv",
     False),
    ("a density the painter refuses", ["--set", "rds-density=2"], 2, "rds-density", False),
    ("a target that does not fit", ["--set", "rds-target-size=400"], 1, "rds-target-size", True),
    ("a folder for the pairs that cannot be made", ["--save-pairs", "data.csv/pairs"], 1, "data.csv/pairs", True),
]


@pytest.mark.parametrize("args, status, says, made", [case[1:] for case in REFUSALS], ids=[c[0] for c in REFUSALS])
def test_refusals(tmp_path, args, status, says, made):
    data = tmp_path / "data.csv"
    done = study("--simulate", 16, "--data", data, *args, cwd=tmp_path)
    assert done[0] == status and says in done[2], done
    assert data.exists() == made
    if made:
        assert len(rows(data)) == 0


# [signal, the study's status]: each stops a session at the terminal waiting
# for its third answer; the two answered trials are on disk, whole.
INTERRUPTIONS = [(signal.SIGINT, 0), (signal.SIGTERM, -signal.SIGTERM), (signal.SIGKILL, -signal.SIGKILL)]


@pytest.mark.parametrize("sig, status", INTERRUPTIONS, ids=[s.name for s, _ in INTERRUPTIONS])
def test_a_session_stopped_by_a_signal_keeps_every_answered_trial(tmp_path, sig, status):
    data = tmp_path / "data.csv"
    child = subprocess.Popen([sys.executable, STUDY, "--data", data, "--catch-rate", "0"], stdin=subprocess.PIPE,
                             stdout=subprocess.PIPE, text=True, env=python_env())
    try:
        child.stdin.write("n\nf\n")
        child.stdin.flush()
        while "trial 2:" not in (line := child.stdout.readline()):
            assert line, "the study ended before its third trial"
        child.send_signal(sig)
        out = child.communicate(timeout=60)[0]
    finally:
        child.kill()
    assert child.returncode == status
    assert [row["response"] for row in rows(data)] == ["near", "far"]
    if sig == signal.SIGINT:
        assert "stopped" in out and "after 2 trials" in out, out


# [what, the call, the error]: the study's own refusals, in-process.
STUDY_REFUSALS = [
    ("a seed of 2^64", lambda: rds_study.Study(2**64), ValueError),
    ("a negative seed", lambda: rds_study.Study(-1), ValueError),
    ("a seed that is a bool", lambda: rds_study.Study(True), ValueError),
    ("a seed that is a float", lambda: rds_study.Study(1.0), ValueError),
    ("the study's own frame", lambda: rds_study.Study(1, stimulus={"rds-frame": 3}), ValueError),
    ("a field of the window's painters", lambda: rds_study.Study(1, stimulus={"dot-size": 2}), ValueError),
    ("an answer before a trial", lambda: rds_study.Study(1).record("near"), RuntimeError),
    ("an answer that is neither near nor far", lambda: _answer(rds_study.Study(1), "behind"), ValueError),
]


def _answer(s, response):
    s.next()
    s.record(response)


@pytest.mark.parametrize("call, error", [c[1:] for c in STUDY_REFUSALS], ids=[c[0] for c in STUDY_REFUSALS])
def test_study_refusals(call, error):
    with pytest.raises(error):
        call()


def test_a_seed_of_numpys_integers_is_the_same_seed():
    ours, numpys = rds_study.Study(2**64 - 1), rds_study.Study(np.uint64(2**64 - 1))
    assert type(numpys.seed) is int and ours.next() == numpys.next()


def test_an_answer_refused_leaves_the_trial_waiting_for_its_answer():
    s = rds_study.Study(1)
    shown = s.next()
    with pytest.raises(ValueError):
        s.record("behind")
    assert s.record("far") == {**shown, "response": "far", "correct": "" if shown["catch"] else
                               int(shown["depth"] == "far")}
    assert len(s.staircase.trials) == 1


def test_earlier_data_is_never_written_over(tmp_path):
    data = tmp_path / "data.csv"
    data.write_text("a participant's answers\n")
    status, out, err = study("--simulate", 16, "--data", data)
    assert status == 2 and "exists already" in err
    assert data.read_text() == "a participant's answers\n"


def test_the_background_level_is_the_images_own_where_no_dot_lies():
    for settings in ({}, {"rds-background": "0.2", "rds-gamma": "linear"}, {"rds-gamma": "2.2"}):
        s = rds_study.Study(5, stimulus=settings)
        s.next()
        bare = s.session.luminance_left == np.float32(float(s.session.option("rds-background")))
        assert bare.sum() > 1000, settings
        levels = set(s.session.left[bare].ravel().tolist())
        assert levels == {rds_study.background_level(s.session)}, settings
