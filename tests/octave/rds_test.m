% The research random-dot painter: drawRds against stereopair-batch (BMP
% images and PFM maps, byte for byte), its options by number and by text,
% refusals, the maps' shape and orientation, and the maps kept by copies and
% saved states.

%!shared cases, maps
%! cases = {
%!   {}
%!   {'rds-seed=7', 'rds-disparity=2.625', 'rds-background-disparity=-0.5'}      % sub-pixel
%!   {'rds-dots=lattice', 'rds-dot-size=3', 'rds-disparity=6', 'rds-density=0.4'}
%!   {'rds-dot-shape=round', 'rds-dot-size=3.5', 'rds-polarity=white', 'rds-background=0.25'}
%!   {'rds-correlation=-1', 'rds-seed=3', 'rds-disparity=-5'}                    % anticorrelated
%!   {'rds-target=disc', 'rds-target-size=80.5', 'rds-target-x=-20.25', 'rds-target-y=12', 'rds-disparity=-3'}
%!   {'rds-fixation=nonius', 'rds-border=10', 'rds-target-size=100'}
%!   {'rds-gamma=2.2', 'rds-background=0.3', 'rds-contrast=0.5', 'rds-polarity=black'}
%!   {'rds-seed=18446744073709551615', 'rds-frame=3', 'rds-lifetime=2', 'image-size=200'}
%! };
%! maps = {'luminanceLeft', 'luminanceRight', 'disparityLeft', 'disparityRight'};

%!function out = batch_rds(tokens, maps)
%!  folder = tempname();
%!  mkdir(folder);
%!  cleanup = onCleanup(@() rmdir(folder, 's'));
%!  names = [{'left', 'right'}, maps];
%!  command = shell_quoted(getenv('STEREOPAIR_BATCH'));
%!  for token = [tokens(:)', {'draw-rds'}]
%!    command = [command ' ' shell_quoted(token{1})];
%!  end
%!  for i = 1:numel(names)
%!    option = ['save-' lower(regexprep(names{i}, '([A-Z])', '-$1'))];
%!    command = [command ' ' shell_quoted(sprintf('%s=%s', option, fullfile(folder, names{i})))];
%!  end
%!  assert(system(command) == 0, 'the batch tool failed');
%!  for i = 1:numel(names)
%!    out.(names{i}) = read_bytes(fullfile(folder, names{i}));
%!  end
%!endfunction

%!function bytes = as_pfm_payload(map)
%!  % The batch tool's PFM: rows from the bottom, NaN written as inf.
%!  map(isnan(map)) = Inf;
%!  bytes = typecast(reshape(map(end:-1:1, :)', 1, []), 'uint8');
%!endfunction

%!function payload = pfm_payload(bytes)
%!  ends = find(bytes == 10, 3);
%!  payload = bytes(ends(3) + 1:end);
%!endfunction

%!function value = as_number(text)
%!  value = str2double(text);
%!  if isnan(value) || ~isempty(regexp(text, '^[0-9]{17,}$', 'once'))
%!    value = text;            % a name, or a seed a double cannot hold
%!  end
%!endfunction

%!test
%! for i = 1:numel(cases)
%!   expected = batch_rds(cases{i}, maps);
%!   for by = {'number', 'text'}
%!     s = stereopair.Session();
%!     for token = cases{i}
%!       parts = strsplit(token{1}, '=');
%!       if strcmp(by{1}, 'number'), s.setOption(parts{1}, as_number(parts{2}));
%!       else, s.setOption(parts{1}, parts{2}); end
%!     end
%!     s.drawRds();
%!     where = sprintf('case %d by %s', i, by{1});
%!     assert(isequal(bmp_pixels(expected.left), s.left), '%s: left', where);
%!     assert(isequal(bmp_pixels(expected.right), s.right), '%s: right', where);
%!     for m = maps
%!       map = s.(m{1});
%!       assert(isa(map, 'single') && isequal(size(map), [size(s.left, 1), size(s.left, 1)]), '%s: %s', where, m{1});
%!       assert(isequal(as_pfm_payload(map), pfm_payload(expected.(m{1}))), '%s: %s bytes', where, m{1});
%!     end
%!     s.delete();
%!   end
%! end

%!test
%! % Values by number, integer class and text, read back in their types.
%! s = stereopair.Session();
%! table = {
%!   'rds-seed', '18446744073709551615', intmax('uint64')
%!   'rds-seed', intmax('uint64') - 1, intmax('uint64') - 1
%!   'rds-seed', 12, uint64(12)
%!   'rds-frame', int32(5), 5
%!   'rds-lifetime', '0', 0
%!   'rds-density', 0.25, 0.25
%!   'rds-density', '0.250', 0.25
%!   'rds-disparity', -2.5, -2.5
%!   'rds-dots', 'lattice', 'lattice'
%!   'rds-target-size', 'auto', 'auto'
%!   'rds-target-size', 40.5, 40.5
%!   'rds-gamma', 2.2, 2.2
%!   'rds-gamma', 'linear', 'linear'
%! };
%! for i = 1:size(table, 1)
%!   s.setOption(table{i, 1}, table{i, 2});
%!   back = s.option(table{i, 1});
%!   assert(isequal(back, table{i, 3}) && strcmp(class(back), class(table{i, 3})), 'row %d', i);
%!   assert(isequal(s.options.(strrep(table{i, 1}, '-', '_')), back), 'row %d in options', i);
%! end
%! s.delete();

%!test
%! % Values out of range are refused with the reason and change nothing.
%! s = stereopair.Session();
%! before = s.options;
%! table = {
%!   'rds-density', 2, '^rds-density is a number over 0 up to 1, not ''2''$'
%!   'rds-density', '0', '^rds-density is a number over 0 up to 1'
%!   'rds-seed', -1, '^rds-seed '
%!   'rds-seed', '18446744073709551616', '^rds-seed '
%!   'rds-frame', 1.5, '^rds-frame '
%!   'rds-dots', 'hex', '^rds-dots '
%!   'rds-dots', 1, '^rds-dots '
%!   'rds-gamma', 5, '^rds-gamma '
%!   'rds-disparity', NaN, '^rds-disparity '
%!   'rds-density', [0.1 0.2], '^rds-density''s value must be one number'
%!   'rds-density', true, '^rds-density''s value must be a number, not a logical'
%! };
%! for i = 1:size(table, 1)
%!   expect_error(@() s.setOption(table{i, 1}, table{i, 2}), 'stereopair:invalidArgument', table{i, 3}, ...
%!                sprintf('row %d', i));
%! end
%! assert(isequal(s.options, before));
%! s.delete();

%!test
%! % A refused draw names the option as lastError.field and changes nothing.
%! s = stereopair.Session();
%! left = s.left;
%! s.setOption('rds-target-size', 4000);
%! expect_error(@() s.drawRds(), 'stereopair:ActionError:outOfRange', '^rds-target-size', 'draw');
%! assert(strcmp(s.lastError.field, 'rds-target-size') && strcmp(s.lastError.kind, 'out-of-range'));
%! assert(isequal(s.left, left));
%! s.delete();

%!test
%! % Rows from the top, NaN where half-occluded.
%! s = stereopair.Session();
%! s.setOption('rds-target-y', 60);
%! s.setOption('rds-target-size', 60);
%! s.setOption('rds-disparity', 8);
%! s.drawRds();
%! d = s.disparityLeft;
%! assert(d(151 + 60, 151) == 8 && d(151 - 60, 151) == 0);
%! assert(any(isnan(d(151 + 60, :))) && ~any(isnan(d(151 - 60, :))));
%! s.delete();

%!test
%! % The maps after another painter, or before any drawRds, raise not-painted.
%! for after = {'never drawn', 'drawAll', 'image-size'}
%!   s = stereopair.Session();
%!   if ~strcmp(after{1}, 'never drawn'), s.drawRds(); end
%!   if strcmp(after{1}, 'drawAll'), s.drawAll(); end
%!   if strcmp(after{1}, 'image-size'), s.setOption('image-size', 100); end
%!   for m = {'luminanceLeft', 'luminanceRight', 'disparityLeft', 'disparityRight'}
%!     expect_error(@() s.(m{1}), 'stereopair:ActionError:notPainted', 'the images were not painted by draw-rds.', m{1});
%!   end
%!   s.delete();
%! end

%!test
%! % copy and saveState keep the options and the maps.
%! s = stereopair.Session();
%! s.setOption('rds-seed', '18446744073709551614');
%! s.setOption('rds-disparity', 1.5);
%! s.drawRds();
%! for again = {s.copy(), stereopair.Session.loadState(s.saveState())}
%!   assert(isequal(again{1}.options, s.options));
%!   for m = {'luminanceLeft', 'luminanceRight', 'disparityLeft', 'disparityRight'}
%!     assert(isequaln(again{1}.(m{1}), s.(m{1})), m{1});
%!   end
%!   again{1}.drawJulesz();
%!   assert(isequal(size(s.luminanceLeft), [300 300]));
%!   again{1}.delete();
%! end
%! s.delete();

%!test
%! % pixelsForArcmin(..., 'whole', false): unrounded.
%! exact = stereopair.pixelsForArcmin(1, 600, 0.25, 'whole', false);
%! assert(abs(exact - 2 * 600 * tand(1 / 120) / 0.25) < 1e-12);
%! assert(stereopair.pixelsForArcmin(1, 600, 0.25) == round(exact));
%! assert(stereopair.pixelsForArcmin(0.3, 600, 0.25) == 0 && stereopair.pixelsForArcmin(0.3, 600, 0.25, 'whole', false) > 0);
%! expect_error(@() stereopair.pixelsForArcmin(1, 600, 0.25, 'whole', 0), 'stereopair:invalidArgument', '^whole', 'whole 0');
