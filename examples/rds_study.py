"""A stereo-threshold study on the research random-dot painter: the Bayesian
staircase of staircase.py, in arcsec, asks for a disparity; the painter
shows it, sub-pixel, as a near or far square (draw_rds); the answer goes
back to the staircase and a row of the data file holds everything that
paints that trial's pair again. NumPy only (and this package).

Every session starts from a seed of its own, drawn from the operating
system's entropy (secrets.randbits(64)), printed and written into every row.
The seed is the painter's rds-seed; trial k is its frame k (rds-frame), so
each trial has new dots and any trial can be painted again from its row:

    stereopair-batch rds-seed=SEED rds-frame=K rds-disparity=PX ... draw-rds save-left=L.bmp

A participant at this terminal (no window: this example uses no GUI toolkit):

    PYTHONPATH=build/python python3 examples/rds_study.py --participant P01

saves each trial's pair as two BMP files, says where, and reads the answer,
n (near) or f (far), from the terminal; q stops. docs/python.md shows the same
loop with PsychoPy showing the pair. A simulated observer, for tests and
planning:

    PYTHONPATH=build/python python3 examples/rds_study.py --simulate 16 --seed 7 --save-pairs pairs/

--seed repeats a session (a simulation, or a replay); a real session leaves
it out.
"""

import argparse
import csv
import math
import operator
import os
import random
import secrets
import sys
from pathlib import Path
from typing import IO, Any, Callable, Mapping, Optional, Sequence, cast

sys.path.insert(0, str(Path(__file__).resolve().parent))
import staircase  # noqa: E402  (beside this file)

import stereopair  # noqa: E402

# The painter's options, in its own order; every row holds all of them.
RDS_OPTIONS = (
    "rds-seed", "rds-frame", "rds-lifetime", "rds-dots", "rds-dot-size", "rds-dot-shape", "rds-density",
    "rds-polarity", "rds-background", "rds-contrast", "rds-disparity", "rds-background-disparity", "rds-target",
    "rds-target-size", "rds-target-x", "rds-target-y", "rds-correlation", "rds-fixation", "rds-border", "rds-gamma",
)

# What the study shows unless told otherwise: the painter's defaults (a
# square of a third of the image, dots 2 px, half dark half light) with a
# frame of zero disparity around the image to hold vergence.
STIMULUS: dict[str, Any] = {"rds-border": 12}

# One row per trial. Disparities are signed, negative for near (crossed);
# "asked" is what the staircase asked for, "shown" what the painter drew
# (its ground truth, to 1/1024 px) and the arcsec that makes at the viewing.
COLUMNS = (
    "participant", "trial", "catch", "depth", "asked_px", "asked_arcsec", "shown_px", "shown_arcsec",
    "response", "correct", "distance_mm", "pitch_mm", "image-size", *RDS_OPTIONS,
)

Row = dict[str, Any]


def draw_seed() -> int:
    """A session's seed, 0 ... 2^64 - 1, from the operating system's entropy."""
    return secrets.randbits(64)


def option_text(value: Any) -> str:
    """An option's value as the batch tool's token takes it: decimal text
    without an exponent (the painter keeps nine decimals), names as they are."""
    if isinstance(value, bool):
        raise TypeError(f"an option's value is not {value!r}")
    if isinstance(value, str):
        return value
    if isinstance(value, int):
        return str(value)
    number = float(value)
    if number.is_integer():
        return str(int(number))
    return f"{number:.9f}".rstrip("0").rstrip(".")


def shown_arcsec(pixels: float, distance_mm: float, pitch_mm: float) -> float:
    """The signed disparity in arcsec that `pixels` make."""
    return math.copysign(staircase.arcsec_for_pixels(abs(pixels), distance_mm, pitch_mm), pixels)


def background_level(session: stereopair.Session) -> int:
    """The 8-bit value of the session's background where no dot lies, under
    its rds-background and rds-gamma: the colour for a window around the pair."""
    probe = stereopair.Session()
    probe.set_options({"image-size": 16, "rds-target": "none", "rds-contrast": 0,
                       "rds-background": session.option("rds-background"), "rds-gamma": session.option("rds-gamma")})
    probe.draw_rds()
    return int(probe.left[0, 0, 0])


class Study:
    """One participant's session: next() paints a trial's pair, record()
    takes its answer and gives the trial's row, which `on_row` also gets
    (to write it away) before record() returns."""

    def __init__(self, seed: int, participant: str = "", distance_mm: float = 570.0, pitch_mm: float = 0.28,
                 image_size: int = 300, stimulus: Optional[Mapping[str, Any]] = None, catch_rate: float = 0.1,
                 on_row: Optional[Callable[[Row], None]] = None, **staircase_options: Any) -> None:
        try:
            whole = None if isinstance(seed, bool) else operator.index(seed)  # NumPy's integers too
        except TypeError:
            whole = None
        if whole is None or not 0 <= whole < 2**64:
            raise ValueError(f"the seed is a whole number 0 ... 2^64 - 1, not {seed!r}")
        seed = whole
        settings = {**STIMULUS, **(stimulus or {})}
        reserved = {"rds-seed", "rds-frame", "rds-disparity"} & set(settings)
        if reserved:
            raise ValueError(f"{sorted(reserved)[0]} is the study's own, set for each trial")
        unknown = set(settings) - set(RDS_OPTIONS)
        if unknown:
            raise ValueError(f"the painter has no option {sorted(unknown)[0]!r}")
        if settings.get("rds-target") == "none":
            raise ValueError("the study needs a target, square or disc, to be seen near or far")
        self.seed, self.participant = seed, participant
        self.distance_mm, self.pitch_mm = distance_mm, pitch_mm
        self.on_row = on_row
        self.session = stereopair.Session()
        # Names checked above and by the module, every entry before any changes.
        self.session.set_options(cast(Any, {"image-size": image_size, **settings, "rds-seed": str(seed)}))
        # The staircase's draws (catch trials, near or far) come from the seed too.
        self.staircase = staircase.Staircase(random=random.Random(seed).random, distance_mm=distance_mm,
                                             pitch_mm=pitch_mm, catch_rate=catch_rate, **staircase_options)
        self._pending: Optional[Row] = None

    def next(self) -> Row:
        """Paints the next trial's pair (self.session.pair, and its maps) and
        gives its row so far: everything but the response."""
        trial = self.staircase.next()
        s = self.session
        asked_px = float(trial["pixels"])
        s.set_option("rds-frame", trial["trial"])
        s.set_option("rds-disparity", asked_px)
        s.draw_rds()
        options: Mapping[str, object] = s.options
        size = s.option("image-size")
        # What was drawn: the ground truth at the target's centre, less the
        # pedestal the background carries (both kept to 1/1024 px).
        cx = size // 2 + math.floor(s.option("rds-target-x"))
        cy = size // 2 + math.floor(s.option("rds-target-y"))
        pedestal = round(s.option("rds-background-disparity") * 1024) / 1024
        shown_px = float(s.disparity_left[cy, cx]) - pedestal
        row: Row = {
            "participant": self.participant, "trial": trial["trial"], "catch": int(trial["catch"]),
            "depth": trial["depth"], "asked_px": asked_px,
            "asked_arcsec": float(-trial["asked_arcsec"] if trial["depth"] == "near" else trial["asked_arcsec"]),
            "shown_px": shown_px, "shown_arcsec": shown_arcsec(shown_px, self.distance_mm, self.pitch_mm),
            "response": "", "correct": "", "distance_mm": self.distance_mm, "pitch_mm": self.pitch_mm,
            "image-size": size,
        }
        row.update({name: option_text(options[name]) for name in RDS_OPTIONS})
        self._pending = row
        return dict(row)

    def record(self, response: str) -> Row:
        """The answer, "near" or "far", to the trial next() painted; its whole row."""
        if self._pending is None:
            raise RuntimeError("there is no trial to answer: next() first")
        answered = self.staircase.record(response)
        row = {**self._pending, "response": response,
               "correct": "" if answered["correct"] is None else int(answered["correct"])}
        self._pending = None
        if self.on_row is not None:
            self.on_row(row)
        return row

    @property
    def count(self) -> int:
        """Trials answered that were not catch trials."""
        return self.staircase.count

    def threshold(self) -> float:
        return self.staircase.threshold()


def observer_for(study: Study, threshold: float) -> Callable[[Row], str]:
    """A simulated observer of the staircase's Weibull at `threshold` arcsec,
    answering from the disparity the painter showed; its draws come from
    random.Random(seed + 2^64), apart from the staircase's."""
    o = study.staircase.options
    answer = staircase.simulated_observer(threshold, random.Random(study.seed + 2**64).random,
                                          o["beta"], o["gamma"], o["lapse"])

    def respond(row: Row) -> str:
        return answer({"depth": row["depth"], "shown_arcsec": abs(row["shown_arcsec"])})

    return respond


def simulate(threshold: float, seed: int, trials: int = 60, **options: Any) -> tuple[float, list[Row]]:
    """One simulated session through the painter: its estimate and its rows."""
    study = Study(seed, **options)
    respond = observer_for(study, threshold)
    rows = []
    while study.count < trials:
        rows.append(study.record(respond(study.next())))
    return study.threshold(), rows


def recovery(thresholds: Sequence[float] = (8, 16, 33), runs: int = 200, trials: int = 60, factor: float = 1.5,
             **options: Any) -> list[dict[str, float]]:
    """For each true threshold, the share of `runs` simulated sessions whose
    estimate lies within a factor `factor` of it, and the median estimate.
    Session r of the k-th threshold has seed r + runs * k."""
    return staircase.recovery(thresholds, runs, trials, factor, run=simulate, **options)


class DataFile:
    """The rows in a CSV file made new (an existing file is never replaced),
    each row on disk before the next trial starts."""

    def __init__(self, path: Path) -> None:
        self.path = path
        self._file: IO[str] = open(path, "x", newline="", encoding="utf-8")
        self._writer = csv.DictWriter(self._file, fieldnames=COLUMNS, lineterminator="\n")
        self._writer.writeheader()
        self._sync()

    def write(self, row: Row) -> None:
        self._writer.writerow({key: repr(value) if isinstance(value, float) else value
                               for key, value in row.items()})
        self._sync()

    def _sync(self) -> None:
        self._file.flush()
        os.fsync(self._file.fileno())

    def close(self) -> None:
        self._file.close()


def ask(prompt: str, read: Callable[[], str] = sys.stdin.readline) -> Optional[str]:
    """The participant's answer, "near" or "far", or None to stop (q, or the input's end)."""
    while True:
        print(prompt, end="", flush=True)
        line = read()
        if not line:
            return None
        word = line.strip().lower()
        if word in ("n", "near"):
            return "near"
        if word in ("f", "far"):
            return "far"
        if word in ("q", "quit"):
            return None
        print(f"  {word!r}: answer n (near: in front) or f (far: behind), or q to stop")


def positive(text: str) -> float:
    value = float(text)
    if not (math.isfinite(value) and value > 0):
        raise argparse.ArgumentTypeError(f"must be positive and finite, not {text}")
    return value


def setting(text: str) -> tuple[str, str]:
    name, equals, value = text.partition("=")
    if not equals or name not in RDS_OPTIONS:
        raise argparse.ArgumentTypeError(f"give rds-NAME=VALUE, NAME one of the painter's options, not {text!r}")
    return name, value


def participant_argument(text: str) -> str:
    # It names the data file: nothing that leads into another folder.
    if text and not (all(c.isascii() and (c.isalnum() or c in "-_.") for c in text) and not text.startswith(".")):
        raise argparse.ArgumentTypeError(f"a participant is letters, digits, '-', '_' and '.', not {text!r}")
    return text


def seed_argument(text: str) -> int:
    if not text.isdigit() or int(text) >= 2**64:
        raise argparse.ArgumentTypeError(f"a seed is a whole number 0 ... 2^64 - 1, not {text!r}")
    return int(text)


def main(argv: Optional[Sequence[str]] = None) -> int:
    parser = argparse.ArgumentParser(description="A stereo-threshold study on the random-dot painter.")
    parser.add_argument("--participant", default="", type=participant_argument,
                        help="letters, digits, '-', '_' or '.': written into every row and the data file's name")
    parser.add_argument("--seed", type=seed_argument,
                        help="repeat a session (simulation, replay); left out, one is drawn from the OS")
    parser.add_argument("--simulate", type=positive, metavar="ARCSEC",
                        help="a simulated observer of this threshold answers")
    parser.add_argument("--trials", type=int, default=60, help="answered trials that are not catch trials")
    parser.add_argument("--catch-rate", type=float, default=0.1, help="the chance of a catch trial (no disparity)")
    parser.add_argument("--distance-mm", type=positive, default=570.0, help="the viewing distance")
    parser.add_argument("--pitch-mm", type=positive, default=0.28, help="the pixel pitch")
    parser.add_argument("--image-size", type=int, default=300, help="each image's side, px")
    parser.add_argument("--set", action="append", default=[], metavar="rds-NAME=VALUE", type=setting,
                        help="a painter option for every trial (rds-dot-size=1, rds-dots=lattice, ...)")
    parser.add_argument("--data", type=Path, help="the CSV file to make (default rds-study-PARTICIPANT-SEED.csv)")
    parser.add_argument("--save-pairs", type=Path, metavar="DIR",
                        help="save each trial's pair as BMP files here (without --simulate: default DATA-pairs/)")
    args = parser.parse_args(argv)
    if args.trials < 1:
        parser.error("--trials must be at least 1")

    drawn = args.seed is None
    seed = draw_seed() if drawn else args.seed
    data_path = args.data or Path(f"rds-study-{args.participant or 'anonymous'}-{seed}.csv")
    pairs = args.save_pairs
    if pairs is None and args.simulate is None:
        pairs = data_path.with_name(data_path.stem + "-pairs")
    try:
        study = Study(seed, participant=args.participant, distance_mm=args.distance_mm, pitch_mm=args.pitch_mm,
                      image_size=args.image_size, catch_rate=args.catch_rate, stimulus=dict(args.set))
    except (ValueError, TypeError) as refused:
        print(f"rds_study: {refused}", file=sys.stderr)
        return 2
    try:
        data = DataFile(data_path)
    except FileExistsError:
        print(f"rds_study: {data_path} exists already; a study never writes over earlier data", file=sys.stderr)
        return 2
    except OSError as failed:
        print(f"rds_study: cannot make {data_path}: {failed.strerror}", file=sys.stderr)
        return 2
    study.on_row = data.write
    print(f"seed {seed} ({'drawn from the operating system' if drawn else 'given'}), in every row of {data_path}",
          flush=True)
    respond = observer_for(study, args.simulate) if args.simulate is not None else None
    try:
        if pairs is not None:
            pairs.mkdir(parents=True, exist_ok=True)
        while study.count < args.trials:
            row = study.next()
            if pairs is not None:
                left, right = (pairs / f"trial-{row['trial']:03d}-{eye}.bmp" for eye in ("left", "right"))
                study.session.save_left(left)
                study.session.save_right(right)
                if respond is None:
                    print(f"trial {row['trial']}: left eye {left}, right eye {right}")
            answer = respond(row) if respond is not None else ask("  near or far? [n/f, q stops] ")
            if answer is None:
                print("stopped")
                break
            study.record(answer)
    except KeyboardInterrupt:
        print("\nstopped")
    except (stereopair.ActionError, OSError) as failed:
        print(f"rds_study: {failed}; the trials before this one are in {data_path}", file=sys.stderr)
        return 1
    finally:
        data.close()
    trials = study.staircase.trials
    print(f"threshold {study.threshold():.1f} arcsec (sd {study.staircase.sd():.3f} log10) after {len(trials)} "
          f"trials, {sum(t['catch'] for t in trials)} of them catch trials; data in {data_path}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
