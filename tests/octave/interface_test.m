% stereopair.Session's interface: fields, the random state, the images as
% arrays, wrong arguments, action errors and texts byte for byte, and help.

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
%!   @() s.setField('disparity', 5),          'a field''s text must be a char row, not a double'
%!   @() s.setField('disparity', {'5'}),      'a field''s text must be a char row, not a cell'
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
%!               'save-left=FILE', 'state=N', 'delete(s)'}
%!   assert(~isempty(strfind(text, phrase{1})), 'help lacks %s', phrase{1});
%! end
%! assert(isempty(strfind(text, '@')));
%! % Fields whose value changes nothing are marked, as stereopair-batch --help marks them.
%! assert(~isempty(regexp(text, '\d  carrier-frequency +Edit1 [^\n]* \*\n', 'once')));
%! assert(~isempty(regexp(text, '\d  disparity +Edit13 [^\n*]*\n', 'once')));
%! for method = {'setField', 'field', 'selectType', 'selectOccluder', 'drawJulesz', 'drawSparse', ...
%!               'drawOccluder', 'drawAll', 'saveLeft', 'saveRight', 'disp'}
%!   help = strtrim(get_help_text(['stereopair.Session.' method{1}]));
%!   assert(strncmp(help, [method{1} '  '], numel(method{1}) + 2), 'help for %s: %s', method{1}, help);
%!   assert(isempty(strfind(help, '@')), 'help for %s', method{1});
%! end

%!test
%! % disp shows the selections and the random state.
%! s = stereopair.Session();
%! s.run({'type=1', 'occluder=1', 'state=77'});
%! assert(strtrim(evalc('disp(s)')), 'stereopair.Session: type 1, occluder 1, random state 77');
