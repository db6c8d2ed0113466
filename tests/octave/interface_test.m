% stereopair.Session's interface: fields (texts and whole numbers), the
% random state, the images as arrays, options, copies, selections set
% without painting, the arcmin conversions, wrong arguments, action errors
% and texts byte for byte, and help.

%!test
%! % Every field of the table by name, by EditN and by number; texts as given.
%! [names, defaults] = table_fields();
%! s = stereopair.Session();
%! for n = 1:numel(names)
%!   assert(s.field(n), defaults{n});
%!   assert(s.field(names{n}), defaults{n});
%!   s.setField(names{n}, sprintf(' %s text ', names{n}));
%!   assert(s.field(sprintf('Edit%d', n)), sprintf(' %s text ', names{n}));
%!   s.setField(int8(n), '');
%!   assert(s.field(names{n}), '');
%!   assert(class(s.field(n)), 'char');
%! end
%! s.run({'Edit1=a=b', 'dot-size= 3 '});
%! assert({s.field(1), s.field('dot-size')}, {'a=b', ' 3 '});

%!test
%! % The random state: a double, the whole range both ways, and a state set
%! % again repeats the pair that followed it.
%! s = stereopair.Session();
%! assert(class(s.randomState), 'double');
%! for value = {0, 4294967295, uint32(4294967295), int64(7), single(65536)}
%!   s.randomState = value{1};
%!   assert(s.randomState, double(value{1}));
%! end
%! s.run({'state=123'});
%! assert(s.randomState, 123);
%! s.drawSparse();
%! [left, right, after] = deal(s.left, s.right, s.randomState);
%! assert(after ~= 123);
%! s.randomState = 123;
%! s.drawSparse();
%! assert({s.left, s.right, s.randomState}, {left, right, after});

%!test
%! % Each read is an array of its own: what a later read or draw does never
%! % reaches an array read before, and changing an array changes nothing else.
%! s = stereopair.Session();
%! first = s.left;
%! kept = double(first);
%! assert({class(first), size(first)}, {'uint8', [300 300 3]});
%! s.drawJulesz();
%! second = s.left;
%! right = s.right;
%! assert(isequal(double(first), kept));
%! assert(~isequal(first, second));
%! second(:) = 7;
%! assert(~isequal(s.left, second));
%! third = s.left;
%! assert(s.left(300, 1:2, 3), third(300, 1:2, 3));
%! assert(isequal(s.right, right));

%!test
%! % A real whole number of any class is a field's value written as its
%! % decimal text; texts go through as before.
%! s = stereopair.Session();
%! given = {
%!   -6,                 '-6'
%!   -0,                 '0'
%!   2147483647,         '2147483647'
%!   -2147483648,        '-2147483648'
%!   int8(-128),         '-128'
%!   uint32(7),          '7'
%!   int64(12),          '12'
%!   single(16777216),   '16777216'
%!   ' 007 ',            ' 007 '
%! };
%! for i = 1:rows(given)
%!   s.setField('disparity', given{i, 1});
%!   assert(s.field('disparity'), given{i, 2});
%! end
%! s.setField('disparity', -6);
%! s.setField(12, 3);
%! s.setField('dot-size', int8(4));
%! s.drawJulesz();
%! expected = batch_run({'disparity=-6', 'Edit12=3', 'dot-size=4', 'draw-julesz'});
%! assert(isequal({s.left, s.right}, {expected.left, expected.right}));

%!test
%! % Options: each read by name and in the struct (names with _ for -, the
%! % size a double), set by name and value, carried by run; a new size makes
%! % both images NxNx3 and white, keeping fields, selections and the state.
%! s = stereopair.Session();
%! rds_names = fieldnames(s.options)(strncmp(fieldnames(s.options), 'rds_', 4));  % rds_test.m reads them
%! assert(rmfield(s.options, rds_names), struct('square', 'marked', 'disparity_split', 'halves', 'image_size', 300, 'checks', 'window'));
%! s.setField('disparity', 4);
%! s.selectType(0);
%! state = s.randomState;
%! settings = {
%!   'square',          'plain',  'plain'
%!   'disparity-split', 'exact',  'exact'
%!   'checks',          'strict', 'strict'
%!   'image-size',      64,       64
%!   'image-size',      '301',    301
%!   'image-size',      int16(40), 40
%! };
%! for i = 1:rows(settings)
%!   [name, value, read] = settings{i, :};
%!   s.setOption(name, value);
%!   assert(s.option(name), read);
%!   assert(s.options.(strrep(name, '-', '_')), read);
%! end
%! assert(class(s.option('image-size')), 'double');
%! assert({s.field('disparity'), s.stimulusType, s.randomState}, {'4', 0, state});
%! assert({size(s.left), size(s.right)}, {[40 40 3], [40 40 3]});
%! assert(all(s.left(:) == 255) && all(s.right(:) == 255));
%! s.run({'image-size=17', 'square=marked', 'checks=window'});
%! assert(rmfield(s.options, rds_names), struct('square', 'marked', 'disparity_split', 'exact', 'image_size', 17, 'checks', 'window'));
%! s.drawAll();
%! expected = batch_run({'type=0', 'disparity=4', 'disparity-split=exact', 'image-size=17', ...
%!                       ['state=' num2str(state)], 'draw-all'});
%! assert(isequal({s.left, s.right}, {expected.left, expected.right}));

%!test
%! % A copy is a session of its own with the original's state, options
%! % included; what is done to either afterwards stays with it.
%! s = stereopair.Session();
%! s.run({'image-size=48', 'square=plain', 'disparity-split=exact', 'disparity=3', 'type=0', 'state=99', 'draw-all'});
%! try
%!   s.run({'dot-size=0', 'draw-julesz'});
%! catch
%! end
%! t = s.copy();
%! assert(isa(t, 'stereopair.Session'));
%! assert(isequal(visible_state(t), visible_state(s)));
%! assert(t.lastError.kind, '');
%! t.setOption('image-size', 32);
%! t.setField('disparity', 1);
%! t.drawAll();
%! assert(s.options.image_size, 48);
%! assert(s.field('disparity'), '3');
%! assert(size(s.left), [48 48 3]);
%! delete(s);
%! assert(size(t.left), [32 32 3]);

%!test
%! % A saved state, kept in a .mat file, makes a session with the original's
%! % state again, which goes on as the original does; bytes that are no
%! % saved state are refused, and no session is left behind.
%! s = stereopair.Session();
%! s.run({'image-size=48', 'square=plain', 'disparity-split=exact', 'disparity=3', 'type=0', 'state=99', 'draw-all'});
%! s.setField('middle', ['caf' char([195 169]) ' ' char(0)]);
%! try
%!   s.run({'dot-size=0', 'draw-julesz'});
%! catch
%! end
%! bytes = s.saveState();
%! assert(class(bytes), 'uint8');
%! assert(rows(bytes), 1);
%! file = [tempname() '.mat'];
%! save('-binary', file, 'bytes');
%! kept = load(file);
%! delete(file);
%! t = stereopair.Session.loadState(kept.bytes);
%! assert(isa(t, 'stereopair.Session'));
%! assert(isequal(visible_state(t), visible_state(s)));
%! assert(t.field('middle'), s.field('middle'));
%! assert(t.lastError.kind, '');
%! s.setField('middle', '0');
%! t.setField('middle', '0');
%! s.run({'dot-size=2', 'draw-all'});
%! t.run({'dot-size=2', 'draw-all'});
%! assert(isequal(visible_state(t), visible_state(s)));
%! [~, live] = stereopair.gateway('liveSessions');
%! refused = {
%!   bytes(1:end - 1), '^the bytes are not a saved stereopair.Session state: it ends early$'
%!   [bytes uint8(0)], '^the bytes are not a saved stereopair.Session state: more bytes follow its end$'
%!   uint8('not a state at all'), '^the bytes are not a saved stereopair.Session state: it does not start as one$'
%!   double(bytes), '^a saved state must be a uint8 array, not a double$'
%! };
%! for i = 1:rows(refused)
%!   expect_error(@() stereopair.Session.loadState(refused{i, 1}), 'stereopair:invalidArgument', refused{i, 2}, ...
%!                sprintf('refused %d', i));
%!   [~, now] = stereopair.gateway('liveSessions');
%!   assert(now, live, 'no session is left behind');
%! end
%! expect_error(@() stereopair.Session.loadState(), 'stereopair:invalidArgument', ...
%!              'loadState takes a saved state, not 0 arguments', 'no bytes');
%! expect_error(@() stereopair.Session.loadState(bytes, bytes), 'stereopair:invalidArgument', ...
%!              'loadState takes a saved state, not 2 arguments', 'two');


%!test
%! % A state saved by the packages (tests/bindings_common/stored/README)
%! % loads, and goes on as the batch tool does.
%! stored = read_bytes(fullfile(getenv('STEREOPAIR_SOURCE_DIR'), 'tests', 'bindings_common', 'stored', 'trial.state'));
%! s = stereopair.Session.loadState(stored);
%! assert({s.field('middle'), s.options.image_size}, {'5', 16});
%! s.drawAll();
%! expected = batch_run({'image-size=16', 'square=plain', 'type=0', 'occluder=1', 'disparity=-3', 'dot-size=1', ...
%!                       'state=4242', 'draw-sparse', 'draw-occluder', 'middle=5', 'draw-all'});
%! assert(isequal({s.left, s.right}, {expected.left, expected.right}));
%!test
%! % Setting a selection paints nothing and draws nothing; the next press
%! % paints what it selects, as the window's click would have.
%! s = stereopair.Session();
%! before = {s.left, s.right, s.randomState};
%! s.stimulusType = 0;
%! s.occluderShape = uint8(1);
%! assert({s.stimulusType, s.occluderShape}, {0, 1});
%! assert(class(s.stimulusType), 'double');
%! assert(isequal({s.left, s.right, s.randomState}, before));
%! assert(strtrim(evalc('disp(s)')), sprintf('stereopair.Session: type 0, occluder 1, random state %d', before{3}));
%! s.drawAll();
%! clicked = stereopair.Session();
%! clicked.selectType(0);
%! assert(isequal({s.left, s.right, s.randomState}, {clicked.left, clicked.right, clicked.randomState}));

%!test
%! % Disparities between arcmin and whole pixels, for a viewing distance and a
%! % pixel pitch in mm: argument order, rounding away from zero, any numeric class.
%! conversions = {
%!   4,          570, 0.27, 2
%!   -4,         570, 0.27, -2
%!   60,         500, 0.25, 35
%!   int8(1),    700, single(0.1), 2
%! };
%! for i = 1:rows(conversions)
%!   [arcmin, distance, pitch, pixels] = conversions{i, :};
%!   assert(stereopair.pixelsForArcmin(arcmin, distance, pitch), pixels);
%! end
%! assert(class(stereopair.pixelsForArcmin(4, 570, 0.27)), 'double');
%! assert(stereopair.arcminForPixels(35, 500, 0.25), 60.15903321142099, -1e-12);
%! assert(stereopair.arcminForPixels(int16(-2), 570, 0.27), -3.2568124866330126, -1e-12);
%! assert(stereopair.arcminForPixels(0, 570, 0.27), 0);

%!test
%! % Wrong arguments name what was wrong and change nothing.
%! s = stereopair.Session();
%! s.run({'type=0', 'disparity=-3', 'occluder=1', 'draw-all'});
%! folder = tempname();
%! mkdir(folder);
%! cleanup = onCleanup(@() rmdir(folder, 's'));
%! unwritten = fullfile(folder, 'never.bmp');
%! unknownName = '^there is no field named %s; the names are [a-z-]+(, [a-z-]+)*, Edit1 to Edit14$';
%! outside = 'there is no field %s; the fields are numbered 1 to 14';
%! wrong = {
%!   @() s.field(0),                          sprintf(outside, '0')
%!   @() s.setField(15, '1'),                 sprintf(outside, '15')
%!   @() s.field(2.5),                        sprintf(outside, '2.5')
%!   @() s.field(NaN),                        sprintf(outside, 'NaN')
%!   @() s.field(-Inf),                       sprintf(outside, '-Inf')
%!   @() s.field(int8(-3)),                   sprintf(outside, '-3')
%!   @() s.field(uint64(18446744073709551615)), sprintf(outside, '18446744073709551615')
%!   @() s.field(true),                       'a field is a name (char) or a number from 1 to 14, not a logical'
%!   @() s.field({13}),                       'a field is a name (char) or a number from 1 to 14, not a cell'
%!   @() s.field([13 14]),                    'a field number must be one number, not 2'
%!   @() s.field(13 + 1i),                    'a field number must be a real number'
%!   @() s.field(sparse(13)),                 'a field number must be a full number, not a sparse one'
%!   @() s.selectType(sparse(0)),             'an item must be a full number, not a sparse one'
%!   @() s.field('Disparity'),                sprintf(unknownName, '''Disparity''')
%!   @() s.field('Edit0'),                    sprintf(unknownName, '''Edit0''')
%!   @() s.field('Edit013'),                  sprintf(unknownName, '''Edit013''')
%!   @() s.setField('disparity=', '1'),       sprintf(unknownName, '''disparity=''')
%!   @() s.field('it''s'),                    sprintf(unknownName, '''it''''s''')
%!   @() s.field("a\nb"),                     sprintf(unknownName, '''a\\nb''')
%!   @() s.field('%s %d \'),                  sprintf(unknownName, '''%s %d \\''')
%!   @() s.field(['dis'; 'par']),             'a field''s name must be a char row, not a char array of 2 rows'
%!   @() s.setField('disparity', {'5'}),      'a field''s text must be a char row or a number, not a cell'
%!   @() s.setField('disparity', true),       'a field''s text must be a char row or a number, not a logical'
%!   @() s.setField('disparity', 3.5),        '^a number as a field''s text .*, not 3\.5$'
%!   @() s.setField('disparity', NaN),        '^a number as a field''s text .*, not NaN$'
%!   @() s.setField('disparity', Inf),        '^a number as a field''s text .*, not Inf$'
%!   @() s.setField('disparity', -Inf),       '^a number as a field''s text .*, not -Inf$'
%!   @() s.setField('disparity', 2147483648), '^a number as a field''s text .*, not 2147483648$'
%!   @() s.setField('disparity', int64(-2147483649)), '^a number as a field''s text .*, not -2147483649$'
%!   @() s.setField('disparity', single(0.25)), '^a number as a field''s text .*, not 0\.25$'
%!   @() s.setField('disparity', 3 + 1i),     'a field''s text must be a real number'
%!   @() s.setField('disparity', [1 2]),      'a field''s text must be one number, not 2'
%!   @() s.setField('disparity', []),         'a field''s text must be one number, not 0'
%!   @() s.setField('disparity'),             'setField takes a field and its text, not 1 argument'
%!   @() s.setField('disparity', '1', '2'),   'setField takes a field and its text, not 3 arguments'
%!   @() s.field(),                           'field takes a field, not 0 arguments'
%!   @() s.selectType(3),                     'item 3 of "type" is not 0 to 2'
%!   @() s.selectType(-1),                    'item -1 of "type" is not 0 to 2'
%!   @() s.selectType(0.5),                   'item 0.5 of "type" is not 0 to 2'
%!   @() s.selectOccluder(2),                 'item 2 of "occluder" is not 0 to 1'
%!   @() s.selectType('0'),                   'an item must be a number, not a char'
%!   @() s.selectOccluder(true),              'an item must be a number, not a logical'
%!   @() s.selectType(),                      'selectType takes an item number, not 0 arguments'
%!   @() set_random_state(s, -1),           'the random state must be 0 to 4294967295, not -1'
%!   @() set_random_state(s, 4294967296),   'the random state must be 0 to 4294967295, not 4294967296'
%!   @() set_random_state(s, 1.5),          'the random state must be 0 to 4294967295, not 1.5'
%!   @() set_random_state(s, int64(-5)),    'the random state must be 0 to 4294967295, not -5'
%!   @() set_random_state(s, '7'),          'the random state must be a number, not a char'
%!   @() set_random_state(s, []),           'the random state must be one number, not 0'
%!   @() s.run('draw-all'),                   'run takes a cell array of tokens, not a char; write s.run({''draw-all''})'
%!   @() s.run(),                             'run takes a cell array of tokens, not 0 arguments'
%!   @() s.run({'draw-all'}, {'draw-all'}),   'run takes a cell array of tokens, not 2 arguments'
%!   @() s.run({'disparity=9', 'draw all'}),  'cannot use the token ''draw all'' (token 2); help stereopair.Session lists the tokens'
%!   @() s.run({'type=3'}),                   'cannot use the token ''type=3'' (token 1); help stereopair.Session lists the tokens'
%!   @() s.run({'state=-1'}),                 'cannot use the token ''state=-1'' (token 1); help stereopair.Session lists the tokens'
%!   @() s.run({'draw-all', 5}),              'token 2 must be a char row, not a double'
%!   @() s.run({'draw-all'; 'x'; 'y'}'),      'cannot use the token ''x'' (token 2); help stereopair.Session lists the tokens'
%!   @() s.run({'a', 'b'; 'c', 'd'}),         'run takes a row (or column) of tokens, not a cell array of 2 rows'
%!   @() s.run({'disparity=1', ['save-left=' unwritten], 'nonsense'}), 'cannot use the token ''nonsense'' (token 3); help stereopair.Session lists the tokens'
%!   @() s.run({'disparity=1', ['save-left=' unwritten char(0) '.bmp']}), 'a file name must not hold a NUL character'
%!   @() s.saveLeft([unwritten char(0) '.bmp']), 'a file name must not hold a NUL character'
%!   @() s.saveRight(5),                      'a file name must be a char row, not a double'
%!   @() s.saveLeft(),                        'saveLeft takes a file name, not 0 arguments'
%!   @() s.drawAll(1),                        'drawAll takes no arguments, not 1 argument'
%!   @() s.drawJulesz(1, 2),                  'drawJulesz takes no arguments, not 2 arguments'
%!   @() stereopair.Session(1),               'stereopair.Session() takes no arguments'
%!   @() s.copy(1),                           'copy takes no arguments, not 1 argument'
%!   @() s.option('Square'),                  '^there is no option named ''Square''; '
%!   @() s.setOption('disparity_split', 'exact'), '^there is no option named ''disparity_split''; '
%!   @() s.setOption('square', 'blue'),       '^square is .*, not ''blue''$'
%!   @() s.setOption('square', 1),            '^square is .*, not 1$'
%!   @() s.setOption('checks', 'Strict'),     '^checks is .*, not ''Strict''$'
%!   @() s.setOption('image-size', 15),       '^image-size is .*, not 15$'
%!   @() s.setOption('image-size', 600.5),    '^image-size is .*, not 600\.5$'
%!   @() s.setOption('image-size', '+600'),   '^image-size is .*, not ''\+600''$'
%!   @() s.setOption('image-size', [600 600]), 'an option''s value must be one number, not 2'
%!   @() s.setOption('image-size', {600}),    'an option''s value must be a char row or a number, not a cell'
%!   @() s.setOption(3, 'plain'),             'an option''s name must be a char row, not a double'
%!   @() s.setOption('square'),               'setOption takes an option''s name and its value, not 1 argument'
%!   @() s.option(),                          'option takes an option''s name, not 0 arguments'
%!   @() s.run({'square=plain', 'image-size=5000'}), 'cannot use the token ''image-size=5000'' (token 2); help stereopair.Session lists the tokens'
%!   @() set_property(s, 'stimulusType', 3),  'item 3 of "type" is not 0 to 2'
%!   @() set_property(s, 'stimulusType', '1'), 'an item must be a number, not a char'
%!   @() set_property(s, 'occluderShape', -1), 'item -1 of "occluder" is not 0 to 1'
%!   @() stereopair.pixelsForArcmin(4, 0, 0.27),   '^the viewing distance '
%!   @() stereopair.pixelsForArcmin(4, -570, 0.27), '^the viewing distance '
%!   @() stereopair.pixelsForArcmin(4, Inf, 0.27), '^the viewing distance '
%!   @() stereopair.pixelsForArcmin(4, 570, NaN),  '^the pixel pitch '
%!   @() stereopair.pixelsForArcmin(4, 570, 0),    '^the pixel pitch '
%!   @() stereopair.pixelsForArcmin(NaN, 570, 0.27), '^the disparity in arcmin '
%!   @() stereopair.pixelsForArcmin('4', 570, 0.27), 'the disparity in arcmin must be a number, not a char'
%!   @() stereopair.pixelsForArcmin(4, [570 600], 0.27), 'the viewing distance must be one number, not 2'
%!   @() stereopair.pixelsForArcmin(4, 570),       'pixelsForArcmin takes arcmin, a viewing distance and a pixel pitch, not 2 arguments'
%!   @() stereopair.arcminForPixels(2.5, 570, 0.27), 'the disparity in pixels must be a whole number, not 2.5'
%!   @() stereopair.arcminForPixels(2, 570, -0.27),  '^the pixel pitch '
%!   @() stereopair.arcminForPixels(2, 0, 0.27),     '^the viewing distance '
%! };
%! before = visible_state(s);
%! for i = 1:rows(wrong)
%!   where = sprintf('row %d: %s', i, func2str(wrong{i, 1}));
%!   expect_error(wrong{i, 1}, 'stereopair:invalidArgument', wrong{i, 2}, where);
%!   assert(isequal(visible_state(s), before), '%s: the session changed', where);
%! end
%! assert(~exist(unwritten, 'file'));

%!test
%! % Texts go through byte for byte: field texts (Japanese, bytes that are not
%! % UTF-8, a NUL, format characters) come back unchanged, and an action's
%! % error quotes them exactly, nothing prepended. The batch tool gives the
%! % message around the text (its command line cannot carry a NUL, and it
%! % escapes what a terminal cannot show).
%! s = stereopair.Session();
%! around = batch_errors({'dot-size=PLACEHOLDER', 'draw-julesz'});
%! for text = {'右 目', '%s %d \n \', char([255 254 65]), ['1' char(0) '2'], "tab\there"}
%!   s.setField('dot-size', text{1});
%!   assert(s.field('dot-size'), text{1});
%!   expect_error(@() s.drawJulesz(), 'stereopair:ActionError:notANumber', strrep(around{1}, 'PLACEHOLDER', text{1}), text{1});
%! end
%! for text = {'右 目', '%s %d \n \'}
%!   s.setField('dot-size', text{1});
%!   expected = batch_errors({['dot-size=' text{1}], 'draw-julesz'});
%!   expect_error(@() s.drawJulesz(), 'stereopair:ActionError:notANumber', expected{1}, text{1});
%! end

%!test
%! % A file name goes through unchanged (UTF-8 and format characters), by
%! % the methods and by run, with the batch tool's bytes.
%! folder = tempname();
%! mkdir(folder);
%! cleanup = onCleanup(@() rmdir(folder, 's'));
%! names = {fullfile(folder, '左 %s \d.bmp'), fullfile(folder, 'right ''%%''.bmp'), fullfile(folder, 'run 右.bmp')};
%! s = stereopair.Session();
%! s.saveLeft(names{1});
%! s.saveRight(names{2});
%! s.run({['save-left=' names{3}]});
%! expected = batch_run({});
%! listing = dir(folder);
%! assert(sort({listing(~[listing.isdir]).name}), sort(cellfun(@(n) n(numel(folder) + 2:end), names, 'UniformOutput', false)));
%! assert(read_bytes(names{1}), expected.leftFile);
%! assert(read_bytes(names{2}), expected.rightFile);
%! assert(read_bytes(names{3}), expected.leftFile);

%!test
%! % A save that fails is an action error with the batch tool's message; the
%! % session goes on.
%! missing = fullfile(tempname(), 'left.bmp');
%! s = stereopair.Session();
%! expected = batch_errors({['save-left=' missing]});
%! expect_error(@() s.saveLeft(missing), 'stereopair:ActionError:cannotCreate', expected{1}, 'save');
%! s.drawAll();

%!test
%! % An action error's identifier carries its kind, and lastError keeps the
%! % kind, the field and the message of the last action that failed, by the
%! % methods and by run; a later success or a wrong argument leaves it.
%! s = stereopair.Session();
%! assert(s.lastError, struct('kind', '', 'field', '', 'message', ''));
%! missing = fullfile(tempname(), 'left.bmp');
%! failures = {
%!   @() s.run({'dot-size=abc', 'draw-all'}), 'notANumber',     'not-a-number',     'dot-size', {'dot-size=abc', 'draw-all'}
%!   @() s.run({'dot-size=0', 'draw-julesz'}), 'divisionByZero', 'division-by-zero', '',         {'dot-size=0', 'draw-julesz'}
%!   @() s.saveRight(missing),                'cannotCreate',   'cannot-create',    '',         {['save-right=' missing]}
%! };
%! for i = 1:rows(failures)
%!   expected = batch_errors(failures{i, 5});
%!   problem = expect_error(failures{i, 1}, ['stereopair:ActionError:' failures{i, 2}], expected{1}, failures{i, 2});
%!   assert(strncmp(problem.identifier, 'stereopair:ActionError:', 23));
%!   assert(s.lastError, struct('kind', failures{i, 3}, 'field', failures{i, 4}, 'message', expected{1}));
%! end
%! s.setField('dot-size', '2');
%! s.drawAll();
%! expect_error(@() s.selectType(7), 'stereopair:invalidArgument', 'item 7 of "type" is not 0 to 2', 'wrong item');
%! assert(s.lastError.kind, 'cannot-create');

%!test
%! % Help: the class lists every field of the table, each group's items and
%! % the tokens, and each method says what it does, starting with its name.
%! % (Octave 7's help finds its own run and delete before the methods.)
%! text = get_help_text('stereopair.Session');
%! for name = table_fields()
%!   assert(~isempty(regexp(text, ['\d  ' name{1} ' +Edit\d'], 'once')), 'help lacks %s', name{1});
%! end
%! for phrase = {'0 "phantom (sparse)", 1 "capture (sparse)", 2 "capture (Julesz)"', '1 "diamond"', ...
%!               'save-left=FILE', 'state=N', 'delete(s)', 'marked|plain', 'halves|exact', '16-4096 (300)', ...
%!               'window|strict', 'stereopair:ActionError:outOfRange'}
%!   assert(~isempty(strfind(text, phrase{1})), 'help lacks %s', phrase{1});
%! end
%! assert(isempty(strfind(text, '@')));
%! % Fields whose value changes nothing are marked, as stereopair-batch --help marks them.
%! assert(~isempty(regexp(text, '\d  carrier-frequency +Edit1 [^\n]* \*\n', 'once')));
%! assert(~isempty(regexp(text, '\d  disparity +Edit13 [^\n*]*\n', 'once')));
%! for method = {'setField', 'field', 'selectType', 'selectOccluder', 'drawJulesz', 'drawSparse', ...
%!               'drawOccluder', 'drawAll', 'saveLeft', 'saveRight', 'disp', 'option', 'setOption', 'copy'}
%!   help = strtrim(get_help_text(['stereopair.Session.' method{1}]));
%!   assert(strncmp(help, [method{1} '  '], numel(method{1}) + 2), 'help for %s: %s', method{1}, help);
%!   assert(isempty(strfind(help, '@')), 'help for %s', method{1});
%! end
%! for name = {'pixelsForArcmin', 'arcminForPixels'}
%!   help = strtrim(get_help_text(['stereopair.' name{1}]));
%!   assert(strncmp(help, ['stereopair.' name{1} '  '], numel(name{1}) + 13), 'help for %s: %s', name{1}, help);
%! end

%!test
%! % disp shows the selections and the random state.
%! s = stereopair.Session();
%! s.run({'type=1', 'occluder=1', 'state=77'});
%! assert(strtrim(evalc('disp(s)')), 'stereopair.Session: type 1, occluder 1, random state 77');

%!test
%! % A call that makes 4096 x 4096 images (64 MiB each) with room for at most
%! % one of them fails with stereopair:outOfMemory, and the session it was
%! % called on is as it was and goes on. (AddressSanitizer reserves its heap
%! % up front, out of reach of an address-space limit.)
%! if ~isempty(getenv('STEREOPAIR_OCTAVE_SANITIZED'))
%!   return;
%! end
%! large = stereopair.Session();
%! large.setOption('image-size', 4096);
%! calls = {@(s) s.setOption('image-size', 4096), @(s) s.run({'image-size=4096'}), @(s) large.copy()};
%! for k = 1:numel(calls)
%!   s = stereopair.Session();
%!   s.setField('disparity', '-9');
%!   s.drawJulesz();
%!   before = visible_state(s);
%!   twin = s.copy();
%!   status = fileread('/proc/self/status');
%!   in_use = str2double(regexp(status, 'VmSize:\s+(\d+) kB', 'tokens', 'once'){1}) * 1024;
%!   assert(system(sprintf('prlimit --pid %d --as=%d:', getpid(), in_use + 96 * 2^20)) == 0);
%!   unwind_protect
%!     expect_error(@() calls{k}(s), 'stereopair:outOfMemory', 'out of memory', sprintf('call %d', k));
%!   unwind_protect_cleanup
%!     assert(system(sprintf('prlimit --pid %d --as=unlimited:', getpid())) == 0);
%!   end_unwind_protect
%!   assert(isequal(visible_state(s), before), 'call %d changed the session', k);
%!   s.drawJulesz();
%!   twin.drawJulesz();
%!   assert(isequal(visible_state(s), visible_state(twin)), 'call %d', k);
%!   s.setOption('image-size', 4096);
%!   assert(size(s.left), [4096 4096 3]);
%! end
