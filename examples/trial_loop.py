"""A fresh stereo pair for every trial, as an experiment makes them.

Every session starts from the same state (the random-dot painter's seed 0),
so every run, and every participant, would see the same dots. This run draws
a seed of its own from the operating system's entropy and prints it; trial k
is frame k of that seed, so each trial has new dots. The seed, frame and
disparity printed with a trial paint its pair again, in any front end:

    s = stereopair.Session()
    s.set_options({"rds-seed": "SEED", "rds-frame": FRAME, "rds-disparity": DISPARITY})
    s.draw_rds()

    stereopair-batch rds-seed=SEED rds-frame=FRAME rds-disparity=DISPARITY draw-rds save-left=L.bmp

The two arrays then go to the screen (with PsychoPy, for instance, as the
images of two ImageStim: docs/python.md).

Run with the package installed (pip install .) or from the build tree:
PYTHONPATH=build/python python3 examples/trial_loop.py
"""

import hashlib
import random
import secrets

import stereopair

DISPARITIES = [-1.5, -0.25, 0.0, 0.25, 1.5]  # pixels, fractions too; crossed (near) disparities are negative
REPEATS = 2


def main() -> None:
    seed = secrets.randbits(64)
    print(f"seed {seed}, drawn from the operating system")
    trials = DISPARITIES * REPEATS
    random.Random(seed).shuffle(trials)  # the order is the seed's too

    session = stereopair.Session()
    session.set_option("rds-seed", str(seed))
    for frame, disparity in enumerate(trials):
        session.set_options({"rds-frame": frame, "rds-disparity": disparity})
        session.draw_rds()
        left, right = session.pair  # (300, 300, 3) uint8 RGB: show them here
        differing = int((left != right).any(axis=2).sum())
        digest = hashlib.sha256(left.tobytes() + right.tobytes()).hexdigest()[:16]
        print(f"trial {frame + 1:2d}: rds-seed={seed} rds-frame={frame} rds-disparity={disparity}, "
              f"{differing} pixels differ between the eyes, pair {digest}")


if __name__ == "__main__":
    main()
