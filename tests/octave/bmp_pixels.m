function image = bmp_pixels(bytes)
% A saved 300 x 300 image (32-bit, rows bottom-up, blue green red in each
% pixel) as a 300x300x3 uint8 RGB array, row 1 at the top.
  assert(isequal(char(bytes(1:2)), 'BM') && numel(bytes) == 54 + 300 * 300 * 4);
  words = reshape(bytes(55:end), 4, 300, 300);      % byte, column, row from the bottom
  image = permute(words([3 2 1], :, 300:-1:1), [3 2 1]);
end
