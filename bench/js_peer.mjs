// The dense pair in plain JavaScript, written for speed alone: 32 cells from
// each Math.random(), the pixels as 32-bit words in Uint32Arrays (the bytes
// of a canvas's ImageData on a little-endian machine: black 0xFF000000,
// white 0xFFFFFFFF, cyan 0xFFFFFF00, red 0xFF0000FF). The same picture as
// drawJulesz(), not the same pixels. bench/web_speed.mjs times it in Node and
// in Chromium, where it is loaded as a plain script.
//
//   const draw = denseJsPeer(300, 1); const [left, right] = draw(2);

function denseJsPeer(side, dotSize) {
  // As small integers (the same 32 bits), which the engines store without converting.
  const BLACK = 0xFF000000 | 0, WHITE = 0xFFFFFFFF | 0, CYAN = 0xFFFFFF00 | 0, RED = 0xFF0000FF | 0;
  const roundHalfEven = (a, b) => {
    const q = Math.floor(a / b), r2 = 2 * (a - q * b);
    return r2 > b || (r2 === b && q % 2 === 1) ? q + 1 : q;
  };
  const d = dotSize, n = roundHalfEven(side, d) + 1;
  const low = roundHalfEven(n - 1, 3), high = roundHalfEven(2 * (n - 1), 3), last = n - 1;
  const region = new Uint8Array(n * n);
  const left = new Uint32Array(side * side), right = new Uint32Array(side * side);
  // on for a bit of 1, off for 0, by masks: a branch on random bits is
  // mispredicted half the time (4 times slower here).
  const pick = (bit, on, off) => off ^ ((on ^ off) & -bit);
  // The region's cells, only the rows of the square.
  const fillRegion = () => {
    for (let k = low * n, end = (high + 1) * n; k < end; k += 32) {
      let word = (Math.random() * 4294967296) | 0;
      for (let b = k, stop = Math.min(k + 32, end); b < stop; b++, word >>>= 1) region[b] = word & 1;
    }
  };
  const paintRegionRow = (image, rowStart, cellRow, first, lastColumn, shift) => {
    for (let c = first; c <= lastColumn; c++) {
      const value = pick(region[cellRow * n + c], c >= low && c <= high ? CYAN : RED, BLACK);
      const x0 = Math.max(c * d + shift, 0), x1 = Math.min(c * d + shift + d, side);
      for (let x = x0; x < x1; x++) image[rowStart + x] = value;
    }
  };
  return (halfDisparity) => {
    fillRegion();
    for (let row = 0; row < n && row * d < side; row++) {
      const y0 = row * d, rows = Math.min(d, side - y0), start = y0 * side;
      let word = 0;
      if (d === 1) {
        for (let x = 0; x < side; x++) {
          if ((x & 31) === 0) word = (Math.random() * 4294967296) | 0;
          left[start + x] = pick(word & 1, WHITE, BLACK);
          word >>>= 1;
        }
      } else {
        for (let c = 0, x = 0; x < side; c++) {
          if ((c & 31) === 0) word = (Math.random() * 4294967296) | 0;
          const value = pick(word & 1, WHITE, BLACK);
          word >>>= 1;
          const end = Math.min(x + d, side);
          for (; x < end; x++) left[start + x] = value;
        }
      }
      right.set(left.subarray(start, start + side), start);
      if (row >= low && row <= high) {
        paintRegionRow(left, start, row, low, Math.min(high + 2, last), -halfDisparity);
        paintRegionRow(right, start, row, Math.max(low - 2, 0), high, halfDisparity);
      }
      for (let y = 1; y < rows; y++) {
        left.copyWithin(start + y * side, start, start + side);
        right.copyWithin(start + y * side, start, start + side);
      }
    }
    return [left, right];
  };
}

export {denseJsPeer};
