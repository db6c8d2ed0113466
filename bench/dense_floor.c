/* The dense pair in plain C. The draws run cell column by cell column, the
   pixels row by row, so each cell column gets its own generator stream,
   2 x cells steps ahead of the one on its left; a row of cells is then a
   loop over independent streams, which the compiler vectorises, and two
   steps take every stream to the next row. Each pixel row is made once, in
   both images, and copied down its cell's other rows. */

#include "dense_floor.h"

#include <string.h>

#define MULTIPLIER 134775813u
#define BLACK 0xFF000000u
#define WHITE 0xFFFFFFFFu
#define CYAN 0xFF00FFFFu
#define RED 0xFFFF0000u

typedef struct {
    uint32_t mul, inc;
} jump;

static jump jump_of(uint64_t steps) {
    jump result = {1u, 0u}, power = {MULTIPLIER, 1u};
    for (; steps; steps >>= 1) {
        if (steps & 1) result = (jump){power.mul * result.mul, power.mul * result.inc + power.inc};
        power = (jump){power.mul * power.mul, power.mul * power.inc + power.inc};
    }
    return result;
}

/* a / b rounded, halves to even, for a >= 0 and b > 0. */
static int64_t round_half_even(int64_t a, int64_t b) {
    int64_t q = a / b, r2 = 2 * (a % b);
    return r2 > b || (r2 == b && (q & 1)) ? q + 1 : q;
}

/* on for a cell of 1, off for 0, without a branch on the random cell. */
static inline uint32_t pick(uint32_t cell, uint32_t on, uint32_t off) { return off ^ ((on ^ off) & (0u - cell)); }

static void fill_run(uint32_t *row, int64_t x0, int64_t x1, int side, uint32_t value) {
    if (x0 < 0) x0 = 0;
    if (x1 > side) x1 = side;
    for (int64_t x = x0; x < x1; ++x) row[x] = value;
}

/* Cells first ... last of a row of one-pixel cells, shifted and clipped. */
static void unit_cells(uint32_t *row, const uint8_t *cells, int first, int last, int64_t shift, int side,
                       uint32_t on) {
    int64_t lo = first > -shift ? first : -shift, hi = last < side - 1 - shift ? last : side - 1 - shift;
    for (int64_t c = lo; c <= hi; ++c) row[c + shift] = pick(cells[c], on, BLACK);
}

static inline void inside_cells(uint32_t *row, const uint8_t *cells, int64_t first, int64_t last, int64_t shift,
                                int d, int square_low, int square_high) {
    for (int64_t c = first; c <= last; ++c) {
        uint32_t value = pick(cells[c], c >= square_low && c <= square_high ? CYAN : RED, BLACK);
        for (int k = 0; k < d; ++k) row[c * d + shift + k] = value;
    }
}

/* Cell columns first ... last of the region's row, shifted; the square's
   columns in cyan, the others in red, off cells black. */
static void paint_region(uint32_t *row, const uint8_t *cells, int d, int side, int first, int last, int64_t shift,
                         int square_low, int square_high) {
    if (d == 1) {
        int sq_first = first > square_low ? first : square_low, sq_last = last < square_high ? last : square_high;
        unit_cells(row, cells, first, last < sq_first - 1 ? last : sq_first - 1, shift, side, RED);
        unit_cells(row, cells, sq_first, sq_last, shift, side, CYAN);
        unit_cells(row, cells, first > sq_last + 1 ? first : sq_last + 1, last, shift, side, RED);
        return;
    }
    /* Cells wholly inside the row, first_in ... last_in, unclipped, d known. */
    int64_t first_in = shift >= 0 ? 0 : (-shift + d - 1) / d, room = side - d - shift;
    int64_t last_in = room < 0 ? -1 : room / d;
    if (first_in < first) first_in = first;
    if (last_in > last) last_in = last;
    if (first_in > last_in) first_in = last + 1, last_in = last;
    for (int64_t c = first; c < first_in; ++c)
        fill_run(row, c * d + shift, c * d + shift + d, side,
                 pick(cells[c], c >= square_low && c <= square_high ? CYAN : RED, BLACK));
    switch (d) {
    case 2: inside_cells(row, cells, first_in, last_in, shift, 2, square_low, square_high); break;
    case 3: inside_cells(row, cells, first_in, last_in, shift, 3, square_low, square_high); break;
    case 4: inside_cells(row, cells, first_in, last_in, shift, 4, square_low, square_high); break;
    case 8: inside_cells(row, cells, first_in, last_in, shift, 8, square_low, square_high); break;
    default: inside_cells(row, cells, first_in, last_in, shift, d, square_low, square_high); break;
    }
    for (int64_t c = last_in + 1; c <= last; ++c)
        fill_run(row, c * d + shift, c * d + shift + d, side,
                 pick(cells[c], c >= square_low && c <= square_high ? CYAN : RED, BLACK));
}

/* Cells 0 ... whole - 1 of a background row, whole; inlined with d known,
   the inner loop is unrolled and vectorised. */
static inline void whole_cells(uint32_t *row, const uint8_t *cells, int whole, int d) {
    for (int c = 0; c < whole; ++c)
        for (int k = 0; k < d; ++k) row[c * d + k] = pick(cells[c], WHITE, BLACK);
}

void floor_dense_pair(uint32_t *left, uint32_t *right, int side, int d, int half, uint32_t *state,
                      floor_scratch scratch) {
    const int cell_count = (int)round_half_even(side, d);
    const int n = cell_count + 1;
    const int low = (int)round_half_even(cell_count, 3), high = (int)round_half_even(2 * cell_count, 3);
    const int left_last = high + 2 < cell_count ? high + 2 : cell_count;
    const int right_first = low - 2 > 0 ? low - 2 : 0;
    uint32_t *streams = scratch.streams;
    uint8_t *cells = scratch.cells;
    const jump column = jump_of(2 * (uint64_t)n);
    streams[0] = *state * MULTIPLIER + 1u;
    for (int r = 1; r < n; ++r) streams[r] = column.mul * streams[r - 1] + column.inc;
    const jump two = jump_of(2);
    const size_t row_bytes = sizeof(uint32_t) * (size_t)side;
    for (int row = 0; row < n && row * d < side; ++row) {
        uint32_t *l = left + (size_t)row * d * side, *r = right + (size_t)row * d * side;
        if (d == 1) {
            for (int x = 0; x < side; ++x) r[x] = l[x] = pick(streams[x] >> 31, WHITE, BLACK);
        } else {
            for (int c = 0; c < n; ++c) cells[c] = (uint8_t)(streams[c] >> 31);
            int whole = side / d;
            switch (d) {
            case 2: whole_cells(l, cells, whole, 2); break;
            case 3: whole_cells(l, cells, whole, 3); break;
            case 4: whole_cells(l, cells, whole, 4); break;
            case 8: whole_cells(l, cells, whole, 8); break;
            default: whole_cells(l, cells, whole, d); break;
            }
            fill_run(l, (int64_t)whole * d, (int64_t)(whole + 1) * d, side, pick(cells[whole], WHITE, BLACK));
            memcpy(r, l, row_bytes);
        }
        if (row >= low && row <= high) {
            for (int c = right_first; c <= left_last; ++c) cells[c] = (uint8_t)((streams[c] * MULTIPLIER + 1u) >> 31);
            paint_region(l, cells, d, side, low, left_last, -(int64_t)half, low, high);
            paint_region(r, cells, d, side, right_first, high, half, low, high);
        }
        for (int c = 0; c < n; ++c) streams[c] = two.mul * streams[c] + two.inc;
        int rows = side - row * d < d ? side - row * d : d;
        for (int y = 1; y < rows; ++y) {
            memcpy(l + (size_t)y * side, l, row_bytes);
            memcpy(r + (size_t)y * side, r, row_bytes);
        }
    }
    const jump all = jump_of(2 * (uint64_t)n * (uint64_t)n);
    *state = all.mul * *state + all.inc;
}

void floor_write_pair(uint32_t *left, uint32_t *right, int side, uint32_t value) {
    const size_t count = (size_t)side * (size_t)side;
    for (size_t i = 0; i < count; ++i) left[i] = value;
    for (size_t i = 0; i < count; ++i) right[i] = value;
}

void floor_copy_pair(uint32_t *left, uint32_t *right, int side, uint32_t value) {
    const size_t row_bytes = sizeof(uint32_t) * (size_t)side;
    for (int x = 0; x < side; ++x) left[x] = value;
    for (int y = 1; y < side; ++y) memcpy(left + (size_t)y * side, left, row_bytes);
    for (int y = 0; y < side; ++y) memcpy(right + (size_t)y * side, left, row_bytes);
}
