"""The dense random-dot pair written in plain NumPy, vectorised, as a
researcher would write it without the module: the same random source and the
same pixels as stereopair's "draw Julesz" with the other fields at their
defaults, for dot sizes 1 to 599.

    pair = DensePair(dot_size=1)
    left, right, state = pair.draw(state, disparity=4)
"""

from fractions import Fraction

import numpy as np

MULTIPLIER = 134775813  # the linear congruential generator: state * a + 1 mod 2**32
SIDE = 300


def round_half_even(a, b):
    return round(Fraction(a, b))


class DensePair:
    """Tables that depend only on the dot size, made once; draw() per trial."""

    def __init__(self, dot_size):
        if not 1 <= dot_size <= 599:
            raise ValueError("dot sizes 1 to 599")
        self.dot_size = dot_size
        self.cells = round_half_even(SIDE, dot_size) + 1  # cells per row and per column
        draws = 2 * self.cells ** 2
        # State k after the start is a**k * start + (1 + a + ... + a**(k-1)), mod 2**32:
        # uint32 arithmetic wraps exactly so.
        self.powers = np.cumprod(np.full(draws, MULTIPLIER, np.uint32), dtype=np.uint32)
        self.sums = np.cumsum(np.concatenate(([1], self.powers[:-1])).astype(np.uint32), dtype=np.uint32)
        self.pixel_cells = np.arange(SIDE) // dot_size  # the cell each pixel row or column lies in
        self.low = round_half_even(self.cells - 1, 3)
        self.high = round_half_even(2 * (self.cells - 1), 3)

    def draw(self, state, disparity):
        """The left and right (300, 300, 3) uint8 RGB images and the new random state."""
        states = self.powers * np.uint32(state) + self.sums
        black_or_white = (states >> np.uint32(31)).astype(np.uint8) * np.uint8(255)
        # Draws alternate background, region; cells run column by column, top to bottom.
        tables = black_or_white.reshape(self.cells, self.cells, 2).transpose(2, 1, 0)  # [table, row, column]
        background, region = tables[0], tables[1]
        if self.dot_size > 1:
            background = background[np.ix_(self.pixel_cells, self.pixel_cells)]
        left = np.repeat(background[:SIDE, :SIDE, None], 3, axis=2)
        right = left.copy()

        half = round_half_even(disparity, 2)
        last = self.cells - 1
        low, high = self.low, self.high
        self._paste(left, region, low, min(high + 2, last), high, -half, flank_right=True)
        self._paste(right, region, max(low - 2, 0), high, low, half, flank_right=False)
        return left, right, int(states[-1])

    def _paste(self, image, region, first, last, square_edge, shift, flank_right):
        """Cell columns first ... last of the square's rows, shifted; black or cyan
        on the square, black or red on the flank."""
        d = self.dot_size
        cells = region[self.low:self.high + 1, first:last + 1]
        columns = np.arange(first, last + 1)
        flank = columns > square_edge if flank_right else columns < square_edge
        block = np.zeros(cells.shape + (3,), np.uint8)
        block[:, ~flank, 1] = block[:, ~flank, 2] = cells[:, ~flank]
        block[:, flank, 0] = cells[:, flank]
        if d > 1:
            block = block.repeat(d, axis=0).repeat(d, axis=1)
        top, x0 = self.low * d, first * d + shift
        left_cut, right_end = max(0, -x0), min(block.shape[1], SIDE - x0)
        bottom = min(top + block.shape[0], SIDE)
        if left_cut < right_end:
            image[top:bottom, x0 + left_cut:x0 + right_end] = block[:bottom - top, left_cut:right_end]


class BitsPair:
    """The dense pair as a researcher writes it for speed, without this
    project's random sequence: one random bit per cell from NumPy's own
    generator, the pixels as 32-bit words (0xFF000000 black, 0xFFFFFFFF white,
    0xFF00FFFF cyan, 0xFFFF0000 red, as the module's words), written by
    broadcasting the cells over their pixels. The same picture, not the same
    pixels.

        pair = BitsPair(dot_size=1)
        left, right = pair.draw(half_disparity=2)
    """

    BLACK, WHITE, CYAN, RED = (np.uint32(v) for v in (0xFF000000, 0xFFFFFFFF, 0xFF00FFFF, 0xFFFF0000))

    def __init__(self, dot_size, side=SIDE, seed=0):
        self.d, self.side = dot_size, side
        self.cells = round_half_even(side, dot_size) + 1
        self.low = round_half_even(self.cells - 1, 3)
        self.high = round_half_even(2 * (self.cells - 1), 3)
        self.rng = np.random.default_rng(seed)
        n, d = self.cells, dot_size
        self.full = [np.empty((n * d, n * d), np.uint32) for _ in range(2)]
        # Every array of the size of a table is made once and written in place
        # each draw (out=): fresh ones come from the system page by page, and
        # glibc gives such pages back as soon as they are freed, which cost
        # the peer more than its work in some runs (4 times).
        self.words = self.full[0] if d == 1 else np.empty((n, n), np.uint32)
        self.background_words = np.array([self.BLACK, self.WHITE], np.uint32)
        self.table_bytes = (n * n + 7) // 8
        # bits[t, k, j]: bit k of random byte j of table t, the cells in that order.
        self.bits = np.empty((2, 8, self.table_bytes), np.uint8)
        self.shifts = np.arange(8, dtype=np.uint8).reshape(8, 1)

    def _spread(self, words):
        """Cell words (rows, columns) as pixel words, each cell d x d."""
        d = self.d
        return words if d == 1 else np.broadcast_to(words[:, None, :, None], (words.shape[0], d, words.shape[1], d)).reshape(words.shape[0] * d, -1)

    def draw(self, half_disparity=2):
        n, d, side = self.cells, self.d, self.side
        raw = np.frombuffer(self.rng.bytes(2 * self.table_bytes), np.uint8).reshape(2, 1, self.table_bytes)
        np.right_shift(raw, self.shifts, out=self.bits)
        np.bitwise_and(self.bits, 1, out=self.bits)
        background = self.bits[0].reshape(-1)[:n * n].reshape(n, n)
        region = self.bits[1].reshape(-1)[:n * n].reshape(n, n)
        full_left, full_right = self.full
        np.take(self.background_words, background, out=self.words)
        if d > 1:
            full_left.reshape(n, d, n, d)[...] = self.words[:, None, :, None]
        left, right = full_left[:side, :side], full_right[:side, :side]
        right[...] = left
        low, high, last = self.low, self.high, n - 1
        rows = region[low:high + 1]
        for image, first, end, shift in ((left, low, min(high + 2, last), -half_disparity),
                                         (right, max(low - 2, 0), high, half_disparity)):
            columns = np.arange(first, end + 1)
            on = np.where((columns >= low) & (columns <= high), self.CYAN, self.RED)
            block = self._spread(np.where(rows[:, first:end + 1] != 0, on, self.BLACK))
            top, x0 = low * d, first * d + shift
            cut, stop = max(0, -x0), min(block.shape[1], side - x0)
            bottom = min(top + block.shape[0], side)
            if cut < stop:
                image[top:bottom, x0 + cut:x0 + stop] = block[:bottom - top, cut:stop]
        return left, right
