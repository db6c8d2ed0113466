% stereopair.Session as a handle: shared by copies, freed by delete or with
% its last reference, refused once deleted; numbers made up or kept too long
% refused by the gateway; no leak over many sessions; no crash when the MEX
% file is cleared or Octave exits with sessions alive.

%!function n = live()
%!  [~, n] = stereopair.gateway('liveSessions');
%!endfunction

%!function session_in_a_function()
%!  s = stereopair.Session();
%!  s.drawAll();
%!endfunction

%!function check_child(code, status, last)
%!  % CODE run by a new octave-cli with the package on its path must end
%!  % with STATUS, its standard output and error ending with the line LAST
%!  % (so that nothing, a crash's report least of all, comes after it).
%!  cli = getenv('STEREOPAIR_OCTAVE_CLI');
%!  code = sprintf('addpath(''%s'', ''%s''); %s', getenv('STEREOPAIR_OCTAVE_PATH'), ...
%!                 fileparts(which('keep_session')), code);
%!  [got, output] = system(sprintf('%s --no-gui --norc --no-history --eval %s 2>&1', ...
%!                                 shell_quoted(cli), shell_quoted(code)));
%!  ending = sprintf('%s\n', last);
%!  assert(got == status && numel(output) >= numel(ending) && strcmp(output(end - numel(ending) + 1:end), ending), ...
%!         'status %d, output:\n%s', got, output);
%!endfunction

%!test
%! % Copies share one session; clearing the last reference frees it, wherever
%! % it was held.
%! n = live();
%! s = stereopair.Session();
%! t = s;
%! t.setField('disparity', '9');
%! assert(s.field('disparity'), '9');
%! assert(live(), n + 1);
%! clear s;
%! assert(t.field('disparity'), '9');
%! clear t;
%! assert(live(), n);
%! held = {stereopair.Session(), struct('session', stereopair.Session())};
%! assert(live(), n + 2);
%! held{1} = [];
%! assert(live(), n + 1);
%! clear held;
%! assert(live(), n);
%! session_in_a_function();
%! assert(live(), n);
%! s = stereopair.Session();
%! s = stereopair.Session();
%! assert(live(), n + 1);

%!test
%! % delete frees the session for every copy; any use afterwards is refused,
%! % and deleting again is no error.
%! n = live();
%! s = stereopair.Session();
%! t = s;
%! delete(t);
%! assert(live(), n);
%! deleted = 'this stereopair.Session has been deleted';
%! uses = {@() s.left, @() s.right, @() s.randomState, @() set_random_state(s, 1), @() s.run({'draw-all'}), ...
%!         @() s.setField(1, '1'), @() s.field(1), @() s.selectType(0), @() s.selectOccluder(1), ...
%!         @() s.drawJulesz(), @() s.drawSparse(), @() s.drawOccluder(), @() s.drawAll(), ...
%!         @() s.saveLeft(tempname()), @() s.saveRight(tempname())};
%! for i = 1:numel(uses)
%!   expect_error(uses{i}, 'stereopair:invalidArgument', deleted, func2str(uses{i}));
%! end
%! delete(s);
%! delete(t);
%! assert(strtrim(evalc('disp(s)')), 'stereopair.Session (deleted)');

%!test
%! % The gateway follows only the numbers of live sessions: a number made up,
%! % of the wrong type, or kept after its session was deleted is refused, and
%! % deleting it touches no other session.
%! s = stereopair.Session();
%! other = stereopair.Session();
%! other.setField(1, 'kept');
%! number = s.id;
%! delete(s);
%! notLive = 'this is not a live stereopair.Session';
%! deleted = 'this stereopair.Session has been deleted';
%! handles = {number, deleted; uint64(0), notLive; uint64(12345), notLive; intmax('uint64'), notLive; ...
%!            double(number), notLive; int64(number), notLive; [number number], notLive; 'x', notLive; {}, notLive};
%! for i = 1:rows(handles)
%!   [err, value] = stereopair.gateway('left', handles{i, 1});
%!   assert({err.identifier, err.message, value}, {'stereopair:invalidArgument', handles{i, 2}, []});
%! end
%! [err, ~] = stereopair.gateway('left');
%! assert(err.message, notLive);
%! stereopair.gateway('delete', number);
%! stereopair.gateway('delete', uint64(12345));
%! assert(other.field(1), 'kept');
%! [err, ~] = stereopair.gateway('nonsense', other.id);
%! assert(err.message, 'the gateway has no command ''nonsense''');
%! err = stereopair.gateway(5);
%! assert(err.message, 'the gateway takes a command first');

%!test
%! % Many sessions made and dropped leave neither sessions nor memory behind.
%! count = str2double(getenv('STEREOPAIR_OCTAVE_SESSIONS'));
%! if isnan(count)
%!   count = 100000;
%! end
%! n = live();
%! for i = 1:1000
%!   s = stereopair.Session();
%! end
%! clear s;
%! before = memory_in_use();
%! for i = 1:count
%!   s = stereopair.Session();
%! end
%! assert(live(), n + 1);
%! clear s;
%! grown = memory_in_use() - before;
%! assert(live(), n);
%! % One session holds about 800 kB, so a leak of even one in a thousand
%! % shows. Under the sanitizer freed memory stays resident a while.
%! if isempty(getenv('STEREOPAIR_OCTAVE_SANITIZED'))
%!   assert(grown < 32 * 2^20, 'resident memory grew by %.0f MB over %d sessions', grown / 2^20, count);
%! end

%!test
%! % Clearing the MEX file, the functions or everything while sessions live
%! % leaves them working (the MEX file is locked while any lives), and a
%! % session made afterwards works.
%! check_child([ ...
%!   's = stereopair.Session(); t = s; s.setField(13, ''-5''); assert(mislocked(''stereopair.gateway'')); ' ...
%!   'clear mex; clear functions; clear -f stereopair.gateway; s.drawAll(); ' ...
%!   'assert(t.field(13), ''-5''); ' ...
%!   'L = s.left; clear classes; clear mex; ' ...
%!   'u = stereopair.Session(); u.drawAll(); [~, n] = stereopair.gateway(''liveSessions''); ' ...
%!   'printf(''live %d\n'', n);'], 0, 'live 1');

%!test
%! % Octave exits cleanly with sessions alive: at the end of its code, by
%! % exit(), and with sessions in a global, a cell and a function's persistent.
%! code = ['s = stereopair.Session(); c = {stereopair.Session(), s}; global g; g = stereopair.Session(); ' ...
%!         'keep_session(); t = c{1}; t.drawSparse(); printf(''done\n''); '];
%! endings = {'', 0; 'exit(3);', 3; 'clear mex; clear all; exit(4);', 4};
%! for i = 1:rows(endings)
%!   check_child([code endings{i, 1}], endings{i, 2}, 'done');
%! end
