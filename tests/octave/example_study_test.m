% examples/ptb_rds_study.m under Xvfb with software OpenGL and a simulated
% observer: each stereo mode shows each eye's image where Psychtoolbox puts
% it (mode 4 side by side, mode 6 through its anaglyph gains, mode 100 on
% alternate lines), the saved data remake every pair byte for byte (through
% the batch tool from the CSV, through a session from the .mat), the seed
% comes from the system's entropy unless given, and Xvfb's flips, which come
% with no vertical sync, stop the run unless it is told to go on.

%!shared run_study, folder
%! addpath(fullfile(getenv('STEREOPAIR_SOURCE_DIR'), 'examples'));
%! Screen('Preference', 'SkipSyncTests', 2);    % no display to time here
%! Screen('Preference', 'VisualDebugLevel', 3); % no start-up splash, which waits
%! Screen('Preference', 'Verbosity', 1);
%! folder = tempname();
%! mkdir(folder);
%! run_study = @(name, varargin) ptb_rds_study('imageSize', 200, 'seconds', 0, 'trials', 4, 'catchRate', 0.3, ...
%!                                             'observer', 16, 'allowNoVsync', true, ...
%!                                             'output', fullfile(folder, name), varargin{:});

%!function [records, header] = csv_rows(file)
%!  lines = strsplit(strtrim(fileread(file)), "\n");
%!  header = strsplit(lines{1}, ',');
%!  records = cellfun(@(line) strsplit(line, ','), lines(2:end), 'UniformOutput', false);
%!endfunction

%!test
%! % Mode 4, with its data: every trial's pair remade, catch trials neither near nor far.
%! [printed, data, frames] = evalc('run_study(''mode4'', ''mode'', 4, ''seed'', ''18446744073709551562'')');
%! assert(data.seed, '18446744073709551562');
%! assert(~isempty(strfind(printed, 'seed 18446744073709551562')));
%! assert(sum(~[data.trials.catch]), 4);
%! assert(numel(frames), numel(data.trials));
%! assert(any([data.trials.catch]), 'no catch trial to check');
%! [records, header] = csv_rows(fullfile(folder, 'mode4.csv'));
%! assert(numel(records), numel(data.trials));
%! options = strncmp(header, 'rds-', 4) | strcmp(header, 'image-size');
%! assert(sum(options), rows(data.rds) + 3);
%! loaded = load(fullfile(folder, 'mode4.mat'));
%! assert(loaded.data.trials, data.trials);
%! assert(loaded.data.rds, data.rds);
%! for k = 1:numel(frames)
%!   f = frames(k);
%!   t = data.trials(k);
%!   assert(f.trial, t.frame);
%!   [height, width, ~] = size(f.image);
%!   r = (height - 200) / 2 + (1:200);
%!   c = (width / 2 - 200) / 2 + (1:200);
%!   assert(isequal(f.image(r, c, :), f.left), 'trial %d: left half', k);
%!   assert(isequal(f.image(r, width / 2 + c, :), f.right), 'trial %d: right half', k);
%!   assert(isequal(study_pair(data, t), {f.left, f.right}), 'trial %d: the session', k);
%!   tokens = strcat(header(options), '=', records{k}(options));
%!   batch = batch_run([tokens, {'draw-rds'}]);
%!   assert(batch.status, 0);
%!   assert(isequal({batch.left, batch.right}, {f.left, f.right}), 'trial %d: the batch tool', k);
%!   if t.catch
%!     assert(t.depth, 'catch');
%!     assert(isnan(t.correct) && t.pixels == 0 && str2double(t.rdsDisparity) == 0);
%!   else
%!     assert(any(strcmp(t.depth, {'near', 'far'})));
%!     assert(t.correct, double(strcmp(t.response, t.depth)));
%!     assert(str2double(t.rdsDisparity), t.pixels, 1e-9);
%!     assert(~isequal(f.left, f.right));
%!   end
%! end
%! stimulus = ~isnan([data.flips.missed]);
%! assert(data.missed, sum([data.flips(stimulus).missed] > 0));
%! assert(data.skipped, sum([data.trials.skipped]));
%! assert(all(diff([data.flips.time]) > 0));
%! assert(data.threshold > 0 && isfinite(data.threshold));

%!test
%! % Mode 6 with red-cyan gains: the grey left image in red, the right in green and blue.
%! [printed, data, frames] = evalc('run_study(''mode6'', ''mode'', 6, ''seed'', ''7'', ''trials'', 1, ''catchRate'', 0)');
%! f = frames(1);
%! [height, width, ~] = size(f.image);
%! drawn = f.image((height - 200) / 2 + (1:200), (width - 200) / 2 + (1:200), :);
%! assert(isequal(f.left(:, :, 1), f.left(:, :, 2), f.left(:, :, 3)), 'the pair is grey');
%! assert(isequal(drawn(:, :, 1), f.left(:, :, 1)));
%! assert(isequal(drawn(:, :, 2), f.right(:, :, 2)));
%! assert(isequal(drawn(:, :, 3), f.right(:, :, 3)));
%! assert(isequal(study_pair(data, data.trials(1)), {f.left, f.right}));

%!test
%! % Mode 100: the left image on even lines (from 0), the right on odd ones.
%! [printed, data, frames] = evalc('run_study(''mode100'', ''mode'', 100, ''seed'', ''8'', ''trials'', 1, ''catchRate'', 0)');
%! f = frames(1);
%! [height, width, ~] = size(f.image);
%! top = (height / 2 - 200) / 2;                 % in each eye's half-height view
%! c = (width - 200) / 2 + (1:200);
%! assert(isequal(f.image(2 * (top + (0:199)) + 1, c, :), f.left));
%! assert(isequal(f.image(2 * (top + (0:199)) + 2, c, :), f.right));

%!test
%! % The seed from the system's entropy: uint64 text, printed, saved, new each run;
%! % the same seed repeats the run.
%! [printedA, a] = evalc('run_study(''entropyA'', ''trials'', 2)');
%! [printedB, b] = evalc('run_study(''entropyB'', ''trials'', 2)');
%! runs = {printedA, a, 'entropyA'; printedB, b, 'entropyB'};
%! for k = 1:2
%!   [printed, data, name] = runs{k, :};
%!   assert(~isempty(regexp(data.seed, '^(0|[1-9][0-9]{0,19})$', 'once')), data.seed);
%!   assert(~isempty(strfind(printed, ['seed ' data.seed])));
%!   saved = load(fullfile(folder, [name '.mat']));
%!   assert(saved.data.seed, data.seed);
%! end
%! assert(~strcmp(a.seed, b.seed));
%! [printed, again] = evalc('run_study(''entropyC'', ''trials'', 2, ''seed'', a.seed)');
%! same = {'trial', 'catch', 'depth', 'askedArcsec', 'pixels', 'response', 'correct', 'frame', 'rdsDisparity'};
%! for name = same
%!   assert({again.trials.(name{1})}, {a.trials.(name{1})});
%! end

%!test
%! % Xvfb has no vertical sync: flips come every half refresh. The run stops with
%! % its warning before any trial, unless told to go on.
%! lastwarn('');
%! try
%!   evalc('run_study(''novsync'', ''allowNoVsync'', false, ''seed'', ''3'')');
%!   error('the run did not stop');
%! catch problem
%!   assert(problem.identifier, 'ptb_rds_study:noVsync');
%!   assert(~isempty(strfind(problem.message, 'no vertical sync')), problem.message);
%! end
%! [message, id] = lastwarn();
%! assert(id, 'ptb_rds_study:noVsync');
%! assert(~isempty(strfind(message, 'the run stops')), message);
%! assert(exist(fullfile(folder, 'novsync.csv'), 'file') == 0, 'a stopped run saved trials');
%! assert(isempty(Screen('Windows')), 'the window was left open');
%! lastwarn('');
%! [printed, data] = evalc('run_study(''goon'', ''seed'', ''3'', ''trials'', 1)');
%! assert(data.noVsync);
%! [message, id] = lastwarn();
%! assert(id, 'ptb_rds_study:noVsync');
%! assert(~isempty(strfind(message, 'going on')), message);

%!test
%! % Options the study refuses, before any window opens.
%! cases = {
%!   {'mode', 5},              'stereo mode 5'
%!   {'colour', 1},            'no option colour'
%!   {'trials'},               'name, value pairs'
%!   {'seed', '18446744073709551616'}, 'rds-seed'
%!   {'seed', 7},              'decimal text'
%!   {'seed', '-1'},           'decimal text'
%! };
%! for k = 1:rows(cases)
%!   try
%!     evalc('ptb_rds_study(cases{k, 1}{:})');
%!     error('case %d: not refused', k);
%!   catch problem
%!     assert(~isempty(strfind(problem.message, cases{k, 2})), 'case %d: %s', k, problem.message);
%!   end
%!   assert(isempty(Screen('Windows')), 'case %d: a window opened', k);
%! end

%!test
%! confirm_recursive_rmdir(false);
%! rmdir(folder, 's');
%! clear -global   % PsychImaging's own
