function image = bmp_pixels(bytes)
% A saved N x N image (32-bit, rows bottom-up, blue green red in each pixel)
% as an NxNx3 uint8 RGB array, row 1 at the top.
  side = double(typecast(uint8(bytes(19:22)), 'uint32'));
  assert(isequal(char(bytes(1:2)), 'BM') && numel(bytes) == 54 + side * side * 4);
  words = reshape(bytes(55:end), 4, side, side);      % byte, column, row from the bottom
  image = permute(words([3 2 1], :, side:-1:1), [3 2 1]);
end
