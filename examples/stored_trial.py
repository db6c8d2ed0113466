"""Each trial stored with its data, and remade exactly from what was stored.

Just before a trial's pair is drawn, the session is pickled: its fields, its
two selections, its random state and its images. The pickle goes into the
trial's record beside the response (here a list of dicts written to one
file; a column of a data frame or a dataset in an HDF5 file does as well).
Later, in another process or years on, loading a record's pickle gives a
session that draws that trial's pair again, pixel for pixel:

    session = pickle.loads(record["session"])
    session.draw_all()
    left, right = session.pair

The same pickle hands a trial to a worker process (multiprocessing pickles
what it sends), and copy.copy(session) branches a trial in place.

A session starts from random state 0, as the window does, so every run
would paint the same pairs; each run here starts from a random state of its
own instead, drawn from the operating system, printed, and carried by every
pickle. It orders the trials too.

Run with the package installed (pip install .) or from the build tree:
PYTHONPATH=build/python python3 examples/stored_trial.py [RECORDS_FILE]
"""

import hashlib
import pickle
import random
import secrets
import sys
import tempfile
from pathlib import Path
from typing import Any

import numpy as np
import numpy.typing as npt

import stereopair

Image = npt.NDArray[np.uint8]


def pair_digest(left: Image, right: Image) -> str:
    return hashlib.sha256(left.tobytes() + right.tobytes()).hexdigest()[:16]


def run_block(session: stereopair.Session, disparities: list[int]) -> list[dict[str, Any]]:
    """Runs the trials, each record holding the session as the trial began."""
    records = []
    for number, disparity in enumerate(disparities, 1):
        session.set_fields({"disparity": str(disparity), "dot-size": "2"})
        stored = pickle.dumps(session)
        session.draw_all()
        left, right = session.pair  # show them here, and take the observer's answer
        answer = "near" if disparity < 0 else "far"
        records.append({"trial": number, "disparity": disparity, "answer": answer, "session": stored,
                        "shown": pair_digest(left, right)})
    return records


def remake(record: dict[str, Any]) -> tuple[Image, Image]:
    """The pair a record's trial showed, drawn again from its stored session."""
    session: stereopair.Session = pickle.loads(record["session"])
    session.draw_all()
    return session.pair


def main() -> None:
    seed = secrets.randbits(32)  # this run's own: every session starts from 0
    print(f"random state {seed}, drawn from the operating system")
    disparities = [-8, -4, 4, 8] * 2
    random.Random(seed).shuffle(disparities)
    folder = None if len(sys.argv) > 1 else tempfile.TemporaryDirectory()
    path = Path(sys.argv[1]) if folder is None else Path(folder.name) / "records.pickle"

    session = stereopair.Session()
    session.random_state = seed
    path.write_bytes(pickle.dumps(run_block(session, disparities)))

    for record in pickle.loads(path.read_bytes()):
        left, right = remake(record)
        fields = pickle.loads(record["session"]).fields
        same = pair_digest(left, right) == record["shown"]
        print(f"trial {record['trial']}: disparity {fields['disparity']:>2}, answer {record['answer']}, "
              f"pair {record['shown']} {'remade exactly' if same else 'NOT REMADE'}")
        if not same:
            sys.exit(1)
    if folder is not None:
        folder.cleanup()


if __name__ == "__main__":
    main()
