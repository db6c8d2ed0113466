"""The Python staircase, examples/staircase.py, on simulated observers: 60
trials find thresholds of 8, 16 and 33 arcsec within a factor of 1.5 in at
least 80 % of 200 runs at 57 cm and 0.28 mm pixels, where whole pixels
cannot; and it gives the JavaScript module's trials, answer for answer, for
the same seeds (run in Node)."""

import importlib.util
import json
import math
import os
import shutil
import subprocess
import sys

import numpy as np
import pytest

from conftest import SOURCE_DIR

_spec = importlib.util.spec_from_file_location("staircase", SOURCE_DIR / "examples" / "staircase.py")
staircase = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(staircase)

VIEWING = staircase.VIEWING
HALF_PIXEL = staircase.arcsec_for_pixels(0.5, VIEWING["distance_mm"], VIEWING["pitch_mm"])
NODE = os.environ.get("STEREOPAIR_NODE") or shutil.which("node")


def test_sub_pixel_disparities_recover_each_threshold_within_a_factor_of_1_5_in_80_percent_of_runs():
    for result in staircase.recovery(**VIEWING):
        assert result["within"] >= 0.8, result
        assert abs(math.log(result["median"] / result["threshold"])) < math.log(1.1), result


def test_whole_pixels_put_every_estimate_near_half_a_pixel_and_fail_the_criterion():
    assert abs(HALF_PIXEL - 50.66) < 0.01
    for result in staircase.recovery(**VIEWING, whole_pixels=True):
        assert result["within"] < 0.8, result
        assert abs(result["median"] / HALF_PIXEL - 1) < 0.05, result


# [name, options]: each run in both languages for a few seeds.
CASES = [
    ("sub-pixel", {**VIEWING}),
    ("whole pixels", {**VIEWING, "whole_pixels": True}),
    ("catch trials", {**VIEWING, "catch_rate": 0.2}),
    ("quantile placement, no display", {"placement": "quantile", "quantile": 0.3, "guess": 100, "prior_sd": 0.5}),
    ("an observer of its own slope and lapse", {**VIEWING, "observer": {"beta": 2, "lapse": 0.05}}),
]
SEEDS = [0, 1, 2**31 + 5]


def camel(name):
    head, *rest = name.split("_")
    return head + "".join(part.title() for part in rest)


@pytest.mark.skipif(not NODE, reason="no node")
def test_javascript_and_python_give_the_same_trials_for_the_same_seeds():
    jobs = [{"threshold": threshold, "seed": seed, "options": {camel(k): v for k, v in options.items()}}
            for _, options in CASES for threshold in (8, 33) for seed in SEEDS]
    module = (SOURCE_DIR / "examples" / "web" / "staircase.mjs").as_uri()
    script = (f"const m = await import({json.dumps(module)});\n"
              "const jobs = JSON.parse(process.argv[1]);\n"
              "const draws = Array.from({length: 1000}, m.makeRandom(4294967295));\n"
              "const runs = jobs.map((job) => {\n"
              "  const {estimate, staircase} = m.simulate({threshold: job.threshold, seed: job.seed, ...job.options});\n"
              "  return {estimate, trials: staircase.trials};\n"
              "});\n"
              "console.log(JSON.stringify({draws, runs}));\n")
    done = subprocess.run([NODE, "--input-type=module", "-e", script, json.dumps(jobs)], capture_output=True,
                          text=True, check=True, timeout=120)
    theirs = json.loads(done.stdout)
    draw = staircase.make_random(4294967295)
    assert [draw() for _ in range(1000)] == theirs["draws"]
    jobs_python = [(threshold, seed, options) for _, options in CASES for threshold in (8, 33) for seed in SEEDS]
    for (threshold, seed, options), run in zip(jobs_python, theirs["runs"], strict=True):
        estimate, ours = staircase.simulate(threshold, seed, **options)
        what = f"threshold {threshold}, seed {seed}, {options}"
        assert len(ours.trials) == len(run["trials"]), what
        for mine, other in zip(ours.trials, run["trials"]):
            assert {k: mine[k] for k in ("trial", "catch", "depth", "response", "correct")} == \
                {k: other[k] for k in ("trial", "catch", "depth", "response", "correct")}, what
            for key in ("asked_arcsec", "shown_arcsec", "disparity_arcsec", "pixels"):
                if mine[key] is None or other[key] is None:
                    assert mine[key] is other[key] is None, (what, key)
                else:
                    assert mine[key] == pytest.approx(other[key], rel=1e-9, abs=1e-12), (what, mine["trial"], key)
        assert estimate == pytest.approx(run["estimate"], rel=1e-9), what
    assert any(t["catch"] for t in staircase.simulate(8, 0, **CASES[2][1])[1].trials)


def test_catch_trials_are_recorded_as_neither_correct_nor_wrong_and_leave_the_posterior():
    s = staircase.Staircase(random=staircase.make_random(11), catch_rate=0.25, **VIEWING)
    answers = staircase.make_random(12)
    catches = 0
    while s.count < 60:
        before = s.posterior.copy()
        trial = s.next()
        record = s.record("near" if answers() < 0.5 else "far")
        if trial["catch"]:
            catches += 1
            assert (record["depth"], record["correct"]) == ("catch", None)
            assert [record[k] for k in ("asked_arcsec", "shown_arcsec", "disparity_arcsec", "pixels")] == [0, 0, 0, 0]
            assert np.array_equal(s.posterior, before)
        else:
            assert isinstance(record["correct"], bool) and not np.array_equal(s.posterior, before)
    assert len(s.trials) == 60 + catches and 10 < catches < 35


def test_one_pixel_is_about_101_arcsec_and_the_conversions_are_inverse():
    one = 2 * math.atan(0.14 / 570) * 180 / math.pi * 3600
    assert staircase.arcsec_for_pixels(1, 570, 0.28) == pytest.approx(one, abs=1e-9)
    assert one == pytest.approx(101.32, abs=0.01)
    for arcsec in (0, 1, 8, 50.66, 101.3, 3600, -20):
        assert staircase.arcsec_for_pixels(staircase.pixels_for_arcsec(arcsec, 570, 0.28), 570, 0.28) == \
            pytest.approx(arcsec, abs=1e-9)


def _second_trial_too_soon():
    s = staircase.Staircase()
    s.next()
    s.next()


def _answer_neither():
    s = staircase.Staircase()
    s.next()
    s.record("front")


REFUSALS = {
    "a distance of 0": (lambda: staircase.pixels_for_arcsec(10, 0, 0.28), ValueError),
    "a negative pitch": (lambda: staircase.arcsec_for_pixels(1, 570, -0.28), ValueError),
    "a distance that is not a number": (lambda: staircase.pixels_for_arcsec(10, math.nan, 0.28), ValueError),
    "an infinite pitch": (lambda: staircase.arcsec_for_pixels(1, 570, math.inf), ValueError),
    "an option it does not have": (lambda: staircase.Staircase(guesss=30), ValueError),
    "a grid upside down": (lambda: staircase.Staircase(min_arcsec=100, max_arcsec=10), ValueError),
    "a catch rate of 1": (lambda: staircase.Staircase(catch_rate=1), ValueError),
    "another placement": (lambda: staircase.Staircase(placement="median"), ValueError),
    "whole pixels without a display": (lambda: staircase.Staircase(whole_pixels=True), ValueError),
    "a display without a pitch": (lambda: staircase.Staircase(distance_mm=570), ValueError),
    "an answer before a trial": (lambda: staircase.Staircase().record("near"), RuntimeError),
    "a second trial before the answer": (_second_trial_too_soon, RuntimeError),
    "an answer that is neither near nor far": (_answer_neither, ValueError),
}


@pytest.mark.parametrize("call, error", REFUSALS.values(), ids=REFUSALS.keys())
def test_refusals(call, error):
    with pytest.raises(error):
        call()


@pytest.mark.skipif(not NODE, reason="no node")
def test_both_commands_print_the_table_of_the_guide():
    python = subprocess.run([sys.executable, SOURCE_DIR / "examples" / "staircase.py"], capture_output=True,
                            text=True, check=True, timeout=120).stdout
    node = subprocess.run([NODE, SOURCE_DIR / "examples" / "web" / "staircase.mjs"], capture_output=True, text=True,
                          check=True, timeout=120).stdout
    assert python == node
    guide = (SOURCE_DIR / "docs" / "staircase.md").read_text(encoding="utf-8")
    rows = [line.split(" | ") for line in python.splitlines()[1:]]
    assert len(rows) == 3
    for row in rows:
        assert f"| {' | '.join(row)} |" in guide, row
