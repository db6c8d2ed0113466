function out = batch_run(tokens)
% stereopair-batch run on TOKENS (a cell of char), then both images saved:
% out.left and out.right (RGB arrays), out.leftFile and out.rightFile (the
% saved bytes), out.errors (its error lines) and out.status.
  folder = tempname();
  mkdir(folder);
  cleanup = onCleanup(@() rmdir(folder, 's'));
  files = {fullfile(folder, 'left.bmp'), fullfile(folder, 'right.bmp'), fullfile(folder, 'errors')};
  command = shell_quoted(getenv('STEREOPAIR_BATCH'));
  for token = [tokens(:)', {['save-left=' files{1}], ['save-right=' files{2}]}]
    command = [command ' ' shell_quoted(token{1})];
  end
  [out.status, ~] = system([command ' 2>' shell_quoted(files{3})]);
  out.leftFile = read_bytes(files{1});
  out.rightFile = read_bytes(files{2});
  out.left = bmp_pixels(out.leftFile);
  out.right = bmp_pixels(out.rightFile);
  text = char(read_bytes(files{3}));
  % The batch tool names a failing field before the window's text, unless
  % the text names it already (a strict refusal); the session's errors are
  % that text alone.
  out.errors = regexprep(strsplit(text(1:end - 1), "\n"), '^[a-z-]+: (?!-?[0-9]+ is outside )', '', 'once');
  if isempty(text)
    out.errors = {};
  end
end
