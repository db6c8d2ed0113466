"""A Bayesian staircase for stereo thresholds in arcsec, for a two-choice
near/far task: a posterior over the log threshold on a grid, updated after
every answer through a Weibull psychometric function, the next disparity
placed at the posterior's mean (or a quantile). examples/web/staircase.mjs is
the same procedure in JavaScript, step for step; docs/staircase.md describes
it. NumPy only.

    import staircase                      # with examples/ on sys.path
    s = staircase.Staircase(distance_mm=570, pitch_mm=0.28)
    trial = s.next()                      # trial["pixels"]: the disparity to paint
    s.record("near")                      # the observer's answer
    s.threshold()                         # the estimate, arcsec

`python3 examples/staircase.py` runs the simulated observers of
docs/staircase.md and prints the figures.
"""

import math
import numbers
import random as _random
from typing import Any, Callable, Optional, Sequence

import numpy as np
import numpy.typing as npt

Random = Callable[[], float]
Trial = dict[str, Any]


# ------------------------------------------------------------ geometry

def _check_viewing(distance_mm: Any, pitch_mm: Any) -> None:
    def usable(value: Any) -> bool:
        return isinstance(value, numbers.Real) and not isinstance(value, bool) and math.isfinite(value) and float(value) > 0

    if not (usable(distance_mm) and usable(pitch_mm)):
        raise ValueError(f"the viewing distance and the pixel pitch must be positive, not {distance_mm} and "
                         f"{pitch_mm} mm")


def pixels_for_arcsec(arcsec: float, distance_mm: float, pitch_mm: float) -> float:
    """The pixels, unrounded, that make a disparity of `arcsec` at a viewing
    distance and pixel pitch in millimetres: 2 * distance * tan(angle / 2) / pitch."""
    _check_viewing(distance_mm, pitch_mm)
    return 2 * distance_mm * math.tan(arcsec / 3600 * math.pi / 360) / pitch_mm


def arcsec_for_pixels(pixels: float, distance_mm: float, pitch_mm: float) -> float:
    """The inverse: the disparity in arcsec that `pixels` make."""
    _check_viewing(distance_mm, pitch_mm)
    return math.atan(pixels * pitch_mm / (2 * distance_mm)) * 360 / math.pi * 3600


def round_half_away(value: float) -> float:
    """Nearest whole number, halves away from zero (as the package rounds pixels)."""
    return math.copysign(math.floor(abs(value) + 0.5), value) if value != 0 else 0.0


# ------------------------------------------------------------ random source

def make_random(seed: int) -> Random:
    """A seeded source of numbers in [0, 1): a 32-bit Weyl sequence through
    MurmurHash3's finaliser, the same as the JavaScript module's."""
    state = seed & 0xFFFFFFFF

    def draw() -> float:
        nonlocal state
        state = (state + 0x9E3779B9) & 0xFFFFFFFF
        z = state
        z = ((z ^ (z >> 16)) * 0x85EBCA6B) & 0xFFFFFFFF
        z = ((z ^ (z >> 13)) * 0xC2B2AE35) & 0xFFFFFFFF
        z ^= z >> 16
        return z / 4294967296

    return draw


# ------------------------------------------------------------ the model

def weibull(arcsec: float, threshold: "float | npt.NDArray[np.float64]", beta: float = 3.5, gamma: float = 0.5,
            lapse: float = 0.02) -> Any:
    """The chance of a correct answer at a disparity of `arcsec` for an
    observer whose threshold is `threshold` (a number or an array): from the
    guess rate to 1 - lapse, about 80 % at the threshold."""
    return gamma + (1 - gamma - lapse) * (1 - np.exp(-np.power(arcsec / np.asarray(threshold, float), beta)))


DEFAULTS: dict[str, Any] = {
    "guess": 30.0,          # arcsec: the prior's centre
    "prior_sd": 1.0,        # its standard deviation, in log10 units
    "beta": 3.5,            # the Weibull's slope
    "gamma": 0.5,           # the guess rate
    "lapse": 0.02,          # the lapse rate
    "min_arcsec": 1.0,      # the grid, and the disparities it asks for, from here ...
    "max_arcsec": 1000.0,   # ... to here
    "step": 0.01,           # the grid's step in log10 units
    "placement": "mean",    # or "quantile"
    "quantile": 0.5,        # the posterior quantile placement "quantile" uses
    "catch_rate": 0.0,      # the chance of a catch trial at zero disparity
    "distance_mm": None,    # with pitch_mm: trials carry their pixels
    "pitch_mm": None,
    "whole_pixels": False,  # show only whole pixels (needs distance_mm and pitch_mm)
}


class Staircase:
    """The staircase: next() gives a trial, record(answer) takes its answer."""

    def __init__(self, random: Optional[Random] = None, **options: Any) -> None:
        unknown = set(options) - set(DEFAULTS)
        if unknown:
            raise ValueError(f"the staircase has no option {sorted(unknown)[0]!r}")
        o = {**DEFAULTS, **options}
        if not (o["min_arcsec"] > 0 and o["max_arcsec"] > o["min_arcsec"] and o["step"] > 0
                and o["prior_sd"] > 0 and o["guess"] > 0):
            raise ValueError("the grid needs 0 < min_arcsec < max_arcsec, a positive step, guess and prior_sd")
        if not 0 <= o["catch_rate"] < 1:
            raise ValueError("catch_rate must be at least 0 and below 1")
        if o["placement"] not in ("mean", "quantile"):
            raise ValueError('placement is "mean" or "quantile"')
        if not 0 < o["quantile"] < 1:
            raise ValueError("quantile must lie between 0 and 1")
        display = o["distance_mm"] is not None or o["pitch_mm"] is not None
        if display:
            _check_viewing(o["distance_mm"], o["pitch_mm"])
        if o["whole_pixels"] and not display:
            raise ValueError("whole_pixels needs distance_mm and pitch_mm")
        self.options = o
        self.random = random or _random.random

        low = math.log10(o["min_arcsec"])
        size = round((math.log10(o["max_arcsec"]) - low) / o["step"]) + 1
        self.log_thresholds = low + np.arange(size) * o["step"]
        self.thresholds = np.power(10.0, self.log_thresholds)
        prior = np.exp(-0.5 * ((self.log_thresholds - math.log10(o["guess"])) / o["prior_sd"]) ** 2)
        self.posterior = prior / prior.sum()
        self.trials: list[Trial] = []
        self._pending: Optional[Trial] = None

    @property
    def count(self) -> int:
        """The trials answered so far that were not catch trials."""
        return sum(not trial["catch"] for trial in self.trials)

    def mean_log(self) -> float:
        return float(np.dot(self.posterior, self.log_thresholds))

    def threshold(self) -> float:
        """The estimate: 10 to the posterior's mean log threshold, in arcsec."""
        return math.pow(10.0, self.mean_log())

    def sd(self) -> float:
        """The posterior's standard deviation of the log10 threshold."""
        return math.sqrt(float(np.dot(self.posterior, (self.log_thresholds - self.mean_log()) ** 2)))

    def quantile(self, q: float) -> float:
        """The smallest threshold of the grid below which the posterior holds at least q."""
        reached = np.nonzero(np.cumsum(self.posterior) >= q)[0]
        return float(self.thresholds[reached[0] if reached.size else -1])

    def next(self) -> Trial:
        """The next trial: a catch trial at zero disparity, or a near (crossed,
        negative) or far (uncrossed, positive) one at the placed disparity."""
        if self._pending is not None:
            raise RuntimeError("the trial before has no answer yet: record() it first")
        o = self.options
        is_catch = o["catch_rate"] > 0 and self.random() < o["catch_rate"]
        depth = "catch" if is_catch else ("near" if self.random() < 0.5 else "far")
        asked = 0.0
        if not is_catch:
            asked = self.threshold() if o["placement"] == "mean" else self.quantile(o["quantile"])
            asked = min(max(asked, o["min_arcsec"]), o["max_arcsec"])
        shown, pixels = asked, None
        if o["distance_mm"] is not None:
            pixels = pixels_for_arcsec(asked, o["distance_mm"], o["pitch_mm"])
            if o["whole_pixels"]:
                pixels = round_half_away(pixels)
                shown = arcsec_for_pixels(pixels, o["distance_mm"], o["pitch_mm"])
            if depth == "near":
                pixels = -pixels
        self._pending = {"trial": len(self.trials), "catch": is_catch, "depth": depth, "asked_arcsec": asked,
                         "shown_arcsec": shown, "disparity_arcsec": -shown if depth == "near" else shown,
                         "pixels": pixels}
        return dict(self._pending)

    def record(self, response: str) -> Trial:
        """The answer to the pending trial, "near" or "far"; its record. A catch
        trial is recorded with its answer, neither correct nor wrong, and
        leaves the posterior as it was. The others update it with the
        disparity asked for: what the staircase believes it showed."""
        if self._pending is None:
            raise RuntimeError("there is no trial to answer: next() first")
        if response not in ("near", "far"):
            raise ValueError(f'the answer is "near" or "far", not {response!r}')
        trial: Trial = {**self._pending, "response": response,
                 "correct": None if self._pending["catch"] else response == self._pending["depth"]}
        self._pending = None
        if not trial["catch"]:
            o = self.options
            p = weibull(trial["asked_arcsec"], self.thresholds, o["beta"], o["gamma"], o["lapse"])
            posterior = self.posterior * (p if trial["correct"] else 1 - p)
            self.posterior = posterior / posterior.sum()
        self.trials.append(trial)
        return trial


# ------------------------------------------------------------ simulation

def simulated_observer(threshold: float, random: Random, beta: float = 3.5, gamma: float = 0.5,
                       lapse: float = 0.02) -> Callable[[Trial], str]:
    """An observer who answers through the Weibull at its own threshold, from
    the disparity actually shown; at zero disparity it guesses."""

    def answer(trial: Trial) -> str:
        if trial["shown_arcsec"] == 0:
            return "near" if random() < 0.5 else "far"
        correct = random() < float(weibull(trial["shown_arcsec"], threshold, beta, gamma, lapse))
        depth = str(trial["depth"])
        return depth if correct else ("far" if depth == "near" else "near")

    return answer


def simulate(threshold: float, seed: int, trials: int = 60, observer: Optional[dict[str, float]] = None,
             **options: Any) -> tuple[float, Staircase]:
    """One run: `trials` answered trials that are not catch trials, the
    staircase's choices from make_random(2 * seed), the observer's from
    make_random(2 * seed + 1). The observer has the staircase's beta, gamma
    and lapse unless `observer` gives its own. The estimate and the staircase."""
    staircase = Staircase(random=make_random(2 * seed), **options)
    own = {name: staircase.options[name] for name in ("beta", "gamma", "lapse")} | (observer or {})
    answer = simulated_observer(threshold, make_random(2 * seed + 1), **own)
    while staircase.count < trials:
        staircase.record(answer(staircase.next()))
    return staircase.threshold(), staircase


VIEWING: dict[str, Any] = {"distance_mm": 570.0, "pitch_mm": 0.28}  # 57 cm, 0.28 mm pixels: 1 px is about 101 arcsec


def recovery(thresholds: Sequence[float] = (8, 16, 33), runs: int = 200, trials: int = 60, factor: float = 1.5,
             *, run: Callable[..., tuple[float, Any]] = simulate, **options: Any) -> list[dict[str, float]]:
    """For each true threshold, the share of `runs` runs whose estimate lies
    within a factor `factor` of it, and the median estimate. Run r of the
    k-th threshold is seed r + runs * k; `run(threshold, seed, trials,
    **options)` makes one (simulate, or a whole study's)."""
    results = []
    for k, threshold in enumerate(thresholds):
        estimates = np.array([run(threshold, r + runs * k, trials, **options)[0] for r in range(runs)])
        within = np.mean((estimates <= threshold * factor) & (estimates >= threshold / factor))
        results.append({"threshold": threshold, "within": float(within), "median": float(np.median(estimates))})
    return results


if __name__ == "__main__":
    print("true threshold | within 1.5x (sub-pixel) | median | within 1.5x (whole pixels) | median")
    for a, b in zip(recovery(**VIEWING), recovery(**VIEWING, whole_pixels=True)):
        print(f"{a['threshold']} arcsec | {100 * a['within']:.1f} % | {a['median']:.1f} arcsec | "
              f"{100 * b['within']:.1f} % | {b['median']:.1f} arcsec")
