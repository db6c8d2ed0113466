% examples/ptb_rds_study.m against the stand-ins for Psychtoolbox
% (fake_psychtoolbox/), whose flips return timestamps and Missed values the
% test chose and whose keyboard presses the keys it chose: missed deadlines
% come from Missed, skipped refreshes from the timestamps, each flip is asked
% for the next refresh, the keys answer near and far and Escape stops the
% run with its trials saved, flips faster than the refresh stop it, and each
% mode opens what it needs.

%!shared source, folder
%! source = getenv('STEREOPAIR_SOURCE_DIR');
%! addpath(fullfile(source, 'examples'));
%! addpath(fullfile(source, 'tests', 'octave', 'fake_psychtoolbox'), '-begin');
%! folder = tempname();
%! mkdir(folder);

%!function start(interval, checkGap)
%!  global fake_screen
%!  fake_screen = struct('interval', interval, 'keyDelay', 0.25, 'missed', []);
%!  fake_screen.times = 100 + (0:10) * checkGap;   % the first flip and the ten that measure the display
%!  fake_screen.keys = {};
%!endfunction

%!test
%! global fake_screen
%! cleanup = onCleanup(@() clear('-global', 'fake_screen'));
%! interval = 1 / 100;
%! start(interval, interval);
%! % Three flips a trial (0.03 s), then a blank. Trial 1 skips two refreshes
%! % before its second pair and Screen says its second flip missed; trial 2
%! % says its first missed but the timestamps show none skipped, and skips
%! % one before its third.
%! steps = [1 3 1, 1,  1 1 2, 1];
%! fake_screen.times = [fake_screen.times, fake_screen.times(end) + cumsum(steps) * interval];
%! fake_screen.missed = [-ones(1, 11), [-0.001 0.004 -0.002], -1, [0.003 -0.001 -0.001], -1];
%! fake_screen.keys = {{}, {'x'}, {'n', 'f'}, {'n'}, {'f'}};   % nothing, another key, both: not yet
%! [printed, data] = evalc(['ptb_rds_study(''trials'', 2, ''catchRate'', 0, ''seconds'', 0.03, ''imageSize'', 64, ' ...
%!                          '''seed'', ''99'', ''output'', fullfile(folder, ''timing''))']);
%! assert(isempty(fake_screen.times) && isempty(fake_screen.keys), 'flips or keys left unused');
%! assert({data.trials.response}, {'near', 'far'});
%! assert([data.trials.missed], [1 1]);
%! assert([data.trials.skipped], [2 1]);
%! assert([data.missed, data.skipped], [2 3]);
%! assert(~data.noVsync);
%! assert(~isempty(strfind(printed, '1 flips missed, 2 refreshes skipped')));
%! stimulus = ~isnan([data.flips.missed]);
%! assert([data.flips(stimulus).missed], [-0.001 0.004 -0.002 0.003 -0.001 -0.001]);
%! assert([data.flips(stimulus).skipped], [0 2 0 0 0 1]);
%! shown = fake_screen.flips;
%! assert(numel(shown), 19);
%! for k = 2:numel(shown)
%!   assert(shown(k).when, shown(k - 1).time + interval / 2, 1e-9);
%! end
%! for k = 1:2
%!   t = data.trials(k);
%!   first = 12 + 4 * (k - 1);
%!   assert(t.onset, shown(first).time);
%!   assert(t.rt, shown(first + 3).time + 0.25 - t.onset, 1e-9);
%!   pair = study_pair(data, t);
%!   for f = first:first + 2
%!     assert(isequal({shown(f).left, shown(f).right}, pair), 'trial %d, flip %d', k, f);
%!   end
%!   assert(isempty(shown(first + 3).left), 'no blank after trial %d', k);
%! end

%!test
%! % Escape stops the run; the trials answered are saved.
%! global fake_screen
%! cleanup = onCleanup(@() clear('-global', 'fake_screen'));
%! start(0.01, 0.01);
%! fake_screen.times = [fake_screen.times, 100.1 + (1:4) * 0.01];
%! fake_screen.keys = {{'f'}, {'ESCAPE'}};
%! output = fullfile(folder, 'escape');
%! [printed, data] = evalc('ptb_rds_study(''trials'', 5, ''catchRate'', 0, ''seconds'', 0.01, ''imageSize'', 64, ''seed'', ''4'', ''output'', output)');
%! assert(data.stopped, 'Escape');
%! assert(numel(data.trials), 1);
%! saved = load([output '.mat']);
%! assert(saved.data.trials, data.trials);
%! lines = strsplit(strtrim(fileread([output '.csv'])), "\n");
%! assert(numel(lines), 2);

%!test
%! % A failure mid-run (here the stand-in's flips run out in trial 2) keeps
%! % the trials answered before it.
%! global fake_screen
%! cleanup = onCleanup(@() clear('-global', 'fake_screen'));
%! start(0.01, 0.01);
%! fake_screen.times = [fake_screen.times, 100.1 + (1:2) * 0.01];
%! fake_screen.keys = {{'n'}};
%! output = fullfile(folder, 'failure');
%! try
%!   evalc('ptb_rds_study(''trials'', 5, ''catchRate'', 0, ''seconds'', 0.01, ''imageSize'', 64, ''seed'', ''4'', ''output'', output)');
%!   error('the run did not fail');
%! catch problem
%!   assert(~isempty(strfind(problem.message, 'flipped more often')), problem.message);
%! end
%! saved = load([output '.mat']);
%! assert(numel(saved.data.trials), 1);
%! assert(saved.data.trials.response, 'near');
%! assert(~isempty(strfind(saved.data.stopped, 'flipped more often')));

%!test
%! % Flips faster than three quarters of a refresh mean no vertical sync.
%! global fake_screen
%! cleanup = onCleanup(@() clear('-global', 'fake_screen'));
%! cases = {1, false; 0.8, false; 0.7, true; 0.5, true};
%! for k = 1:rows(cases)
%!   [gap, fast] = cases{k, :};
%!   start(0.01, gap * 0.01);
%!   fake_screen.times = [fake_screen.times, 100.2 + (1:2) * 0.01];
%!   fake_screen.keys = {{'n'}};
%!   output = fullfile(folder, sprintf('vsync%d', k));
%!   call = 'ptb_rds_study(''trials'', 1, ''catchRate'', 0, ''seconds'', 0.01, ''imageSize'', 64, ''seed'', ''5'', ''output'', output)';
%!   if fast
%!     try
%!       evalc(call);
%!       error('case %d: the run went on', k);
%!     catch problem
%!       assert(strcmp(problem.identifier, 'ptb_rds_study:noVsync'), 'case %d: %s', k, problem.message);
%!     end
%!     assert(numel(fake_screen.times) == 2, 'case %d: a trial ran', k);
%!   else
%!     evalc(call);
%!     assert(isempty(fake_screen.times), 'case %d', k);
%!   end
%! end

%!test
%! % Each mode opens its window with what it needs: the gains in 6 and 8, the
%! % interleaving in 100, a second screen in 10.
%! global fake_screen
%! cleanup = onCleanup(@() clear('-global', 'fake_screen'));
%! custom = {[1 0 0], [0 0.7 0]};
%! cases = {  % mode, the gains given, the task asked of PsychImaging, the gains set
%!   1,   {},     {},                                    {}
%!   4,   {},     {},                                    {}
%!   6,   {},     {},                                    {[1 0 0], [0 1 1]}
%!   6,   custom, {},                                    custom
%!   8,   {},     {},                                    {[1 0 0], [0 0 1]}
%!   100, {},     {'General', 'InterleavedLineStereo', 0}, {}
%! };
%! for k = 1:rows(cases)
%!   [mode, given, task, gains] = cases{k, :};
%!   start(0.01, 0.01);
%!   fake_screen.times = [fake_screen.times, 100.2 + (1:2) * 0.01];
%!   fake_screen.keys = {{'n'}};
%!   call = {'mode', mode, 'trials', 1, 'catchRate', 0, 'seconds', 0.01, 'imageSize', 64, 'seed', '6', ...
%!           'output', fullfile(folder, 'mode'), 'gains', given};
%!   evalc('ptb_rds_study(call{:})');
%!   assert(fake_screen.stereoMode == mode, 'case %d', k);
%!   if isempty(task)
%!     assert(isempty(fake_screen.tasks), 'case %d', k);
%!   else
%!     assert(isequal(fake_screen.tasks, {task}), 'case %d', k);
%!   end
%!   if isempty(gains)
%!     assert(~isfield(fake_screen, 'gains'), 'case %d', k);
%!   else
%!     assert(isequal({fake_screen.gains.LeftGains, fake_screen.gains.RightGains}, gains), 'case %d', k);
%!   end
%! end
%! % Mode 10 on one screen is refused before anything is shown.
%! start(0.01, 0.01);
%! try
%!   evalc('ptb_rds_study(''mode'', 10, ''seed'', ''6'', ''output'', fullfile(folder, ''mode''))');
%!   error('mode 10 opened on one screen');
%! catch problem
%!   assert(~isempty(strfind(problem.message, 'second screen')), problem.message);
%! end
%! assert(numel(fake_screen.times), 11);

%!test
%! confirm_recursive_rmdir(false);
%! rmdir(folder, 's');
