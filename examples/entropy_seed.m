function [text, word] = entropy_seed()
% entropy_seed  A seed for one participant from the operating system's entropy.
%
%   [text, word] = entropy_seed()
%
%   text is 8 bytes of /dev/urandom as a uint64 in decimal text, 0 ...
%   18446744073709551615, for the random-dot painter's rds-seed (set it as
%   text: a double keeps only 53 bits). word is its low 32 bits as a double,
%   for a session's randomState or rand('twister', word). Print the seed and
%   save it with the data: it remakes every pair.
%
%   Windows has no /dev/urandom; there the bytes come from Java's
%   java.security.SecureRandom, which MATLAB has unless started with -nojvm
%   (Octave only with Java installed). Without either it refuses, and the
%   script should ask for a seed instead.
  fid = fopen('/dev/urandom', 'r');
  if fid >= 0
    bytes = fread(fid, 8, 'uint8=>uint8');
    fclose(fid);
  elseif usejava('jvm')
    bytes = typecast(int8(javaMethod('generateSeed', javaObject('java.security.SecureRandom'), 8)), 'uint8');
  else
    error('entropy_seed: neither /dev/urandom nor Java is here to give a seed: choose one and pass it');
  end
  if numel(bytes) ~= 8
    error('entropy_seed: could not read 8 bytes of entropy');
  end
  value = typecast(reshape(uint8(bytes), 1, 8), 'uint64');
  word = double(mod(value, uint64(4294967296)));
  % sprintf and num2str go through a double; the digits are taken one by one.
  text = '';
  ten = uint64(10);
  while true
    next = idivide(value, ten);
    text = [char('0' + double(value - next * ten)) text];
    value = next;
    if value == 0
      break;
    end
  end
end
