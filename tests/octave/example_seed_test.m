% examples/entropy_seed.m: a participant's seed from the operating system's
% entropy, as uint64 text whose every digit is the drawn value's (a double
% in between would round away the bits above 2^53), and its low 32 bits.

%!test
%! addpath(fullfile(getenv('STEREOPAIR_SOURCE_DIR'), 'examples'));
%! texts = cell(1, 200);
%! big = 0;
%! for k = 1:200
%!   [text, word] = entropy_seed();
%!   texts{k} = text;
%!   assert(~isempty(regexp(text, '^(0|[1-9][0-9]{0,19})$', 'once')), text);
%!   assert(numel(text) < 20 || issorted({text, '18446744073709551615'}), text);  % at most 2^64 - 1
%!   value = uint64(0);
%!   for c = text
%!     value = value * 10 + uint64(c - '0');
%!   end
%!   assert(word == double(mod(value, uint64(4294967296))), 'the low word of %s', text);
%!   assert(word == fix(word) && word >= 0 && word < 2 ^ 32);
%!   big = big + (value > uint64(2) ^ 53);
%! end
%! assert(numel(unique(texts)), 200);
%! assert(big > 150, 'only %d of 200 seeds above 2^53', big);
