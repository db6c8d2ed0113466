/* The dense pair painted in plain C, as fast as it can be: the floor of the
   dense action in bench/stimulus_bench.cpp, and the plain write of every
   pixel of a pair, the memory-bandwidth line. */
#ifndef STEREOPAIR_BENCH_DENSE_FLOOR_H
#define STEREOPAIR_BENCH_DENSE_FLOOR_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Working storage for floor_dense_pair at image sides up to `side`. */
typedef struct {
    uint32_t *streams;
    uint8_t *cells;
} floor_scratch;

/* The pair "draw Julesz" paints at `side` x `side` with the given dot size
   (1 ... 2 side - 1), half disparity and the square marked, into `left` and
   `right` (side * side pixels each), from *state, which it advances as the
   action does. Scratch holds side + 2 streams and cells. */
void floor_dense_pair(uint32_t *left, uint32_t *right, int side, int dot_size, int half_disparity,
                      uint32_t *state, floor_scratch scratch);

/* Every pixel of both images set to `value`: 2 side^2 4-byte stores. */
void floor_write_pair(uint32_t *left, uint32_t *right, int side, uint32_t value);

/* The same bytes, one row stored and copied with memcpy to every other row,
   which the C library does with the machine's widest stores. */
void floor_copy_pair(uint32_t *left, uint32_t *right, int side, uint32_t value);

#ifdef __cplusplus
}
#endif

#endif
