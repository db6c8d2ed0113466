function bytes = read_bytes(name)
% A file's whole contents, as a uint8 row.
  file = fopen(name, 'r');
  assert(file >= 0, 'cannot open %s', name);
  bytes = fread(file, Inf, 'uint8=>uint8')';
  fclose(file);
end
