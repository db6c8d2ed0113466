"""The examples: trial_loop.py paints a new pair per trial from a seed of its own, and its output
repeats each trial; stored_trial.py starts from a random state of its own, stores each trial with its
data, and the stored session gives that trial's pair again."""

import hashlib
import pickle
import re
import sys

import stereopair
from conftest import SOURCE_DIR, python_env, run_process

LINE = re.compile(r"trial +(\d+): rds-seed=(\d+) rds-frame=(\d+) rds-disparity=(-?\d+\.\d+), (\d+) pixels differ "
                  r"between the eyes, pair ([0-9a-f]{16})")
SEED = re.compile(r"seed (\d+), drawn from the operating system")


def test_trial_loop_makes_a_fresh_pair_per_trial_from_its_own_seed_that_its_output_repeats(batch):
    runs = [run_process([sys.executable, SOURCE_DIR / "examples" / "trial_loop.py"], env=python_env())
            for _ in range(2)]
    seeds = [SEED.fullmatch(out.splitlines()[0]) for out in runs]
    assert all(seeds) and seeds[0].group(1) != seeds[1].group(1), runs
    seed, out = seeds[0].group(1), runs[0]
    trials = [LINE.fullmatch(line) for line in out.splitlines()[1:]]
    assert len(trials) == 10 and all(trials), out
    assert len({t.group(6) for t in trials}) == 10  # ten different pairs
    assert sorted(float(t.group(4)) for t in trials) == sorted([-1.5, -0.25, 0.0, 0.25, 1.5] * 2)
    assert [t.group(2) for t in trials] == [seed] * 10 and [t.group(3) for t in trials] == [str(n) for n in range(10)]
    for trial in trials:
        session = stereopair.Session()
        session.set_options({"rds-seed": trial.group(2), "rds-frame": int(trial.group(3)),
                             "rds-disparity": float(trial.group(4))})
        session.draw_rds()
        left, right = session.left, session.right
        assert hashlib.sha256(left.tobytes() + right.tobytes()).hexdigest()[:16] == trial.group(6)
        assert int((left != right).any(axis=2).sum()) == int(trial.group(5))
        assert (trial.group(5) == "0") == (float(trial.group(4)) == 0)
    # And in the batch tool, from the printed tokens alone.
    expected = batch([f"rds-seed={trials[0].group(2)}", f"rds-frame={trials[0].group(3)}",
                      f"rds-disparity={trials[0].group(4)}", "draw-rds"])
    assert hashlib.sha256(expected.left.tobytes() + expected.right.tobytes()).hexdigest()[:16] == trials[0].group(6)


STORED = re.compile(r"trial (\d+): disparity +(-?\d+), answer (near|far), pair ([0-9a-f]{16}) remade exactly")
SEEDED = re.compile(r"random state (\d+), drawn from the operating system")


def test_stored_trials_are_remade_exactly_from_their_records(tmp_path, batch):
    records_file = tmp_path / "records.pickle"
    runs = [run_process([sys.executable, SOURCE_DIR / "examples" / "stored_trial.py", tmp_path / f"run{n}"],
                        env=python_env()) for n in range(2)]
    seeds = [SEEDED.fullmatch(out.splitlines()[0]) for out in runs]
    assert all(seeds) and seeds[0].group(1) != seeds[1].group(1), runs
    (tmp_path / "run0").rename(records_file)
    out = runs[0]
    lines = [STORED.fullmatch(line) for line in out.splitlines()[1:]]
    assert len(lines) == 8 and all(lines), out
    records = pickle.loads(records_file.read_bytes())
    # Each run starts from the random state it printed, which its first pickle holds.
    assert pickle.loads(records[0]["session"]).random_state == int(seeds[0].group(1))
    assert len({r["shown"] for r in records}) == 8
    for record, line in zip(records, lines):
        assert (record["trial"], record["disparity"], record["shown"]) == (
            int(line.group(1)), int(line.group(2)), line.group(4))
        # What the stored session holds, replayed by the batch tool, is the pair the trial showed.
        stored = pickle.loads(record["session"])
        tokens = [f"{name}={text}" for name, text in stored.fields.items()]
        expected = batch(tokens + [f"state={stored.random_state}", "draw-all"])
        digest = hashlib.sha256(expected.left.tobytes() + expected.right.tobytes()).hexdigest()[:16]
        assert digest == record["shown"]
