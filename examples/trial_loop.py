"""A fresh stereo pair for every trial, as an experiment makes them.

Each trial sets its disparity and draws a new dense pair, so the observer
never sees the same dot pattern twice; the two arrays then go to the screen
(with PsychoPy, for instance, as the images of two ImageStim). The random
state printed with a trial repeats that trial's pair exactly:

    s = stereopair.Session()
    s.random_state = STATE
    s.set_field("disparity", DISPARITY)
    s.draw_all()

Run with the package installed (pip install .) or from the build tree:
PYTHONPATH=build/python python3 examples/trial_loop.py
"""

import hashlib
import random

import stereopair

DISPARITIES = [-8, -4, 0, 4, 8]  # pixels; crossed disparities are negative
REPEATS = 2


def main() -> None:
    trials = DISPARITIES * REPEATS
    random.Random(2024).shuffle(trials)  # a fixed order, so that the run repeats

    session = stereopair.Session()
    for number, disparity in enumerate(trials, 1):
        session.set_field("disparity", str(disparity))
        state = session.random_state
        session.draw_all()
        left, right = session.left, session.right  # (300, 300, 3) uint8 RGB: show them here
        differing = int((left != right).any(axis=2).sum())
        digest = hashlib.sha256(left.tobytes() + right.tobytes()).hexdigest()[:16]
        print(f"trial {number:2d}: disparity {disparity:+d}, random state {state}, "
              f"{differing} pixels differ between the eyes, pair {digest}")


if __name__ == "__main__":
    main()
