% examples/ptb_stereo_trial.m under Xvfb with software OpenGL: each half of
% the split-screen frame (stereo mode 4) shows its eye's image pixel for
% pixel, the anaglyph (mode 6) carries the left image in red and the right
% in green, and the random state it prints repeats each trial's pair. The
% frames are read from the back buffer before each flip, by the example.

%!shared run_example
%! addpath(fullfile(getenv('STEREOPAIR_SOURCE_DIR'), 'examples'));
%! Screen('Preference', 'SkipSyncTests', 2);    % no display to time here
%! Screen('Preference', 'VisualDebugLevel', 3); % no start-up splash, which waits
%! Screen('Preference', 'Verbosity', 1);
%! run_example = @(varargin) ptb_stereo_trial(varargin{:}, 'seconds', 0);

%!function check_repeats(frame)
%!  s = stereopair.Session();
%!  s.setOption('square', 'plain');
%!  s.setOption('disparity-split', 'exact');
%!  s.randomState = frame.randomState;
%!  s.setField('disparity', frame.disparity);
%!  s.drawAll();
%!  assert(isequal({s.left, s.right}, {frame.left, frame.right}), 'disparity %d', frame.disparity);
%!endfunction

%!test
%! disparities = [-6 0 5];
%! [printed, frames] = evalc('run_example(''disparities'', disparities)');
%! assert([frames.disparity], disparities);
%! % The first pair is painted from the state drawn from the system's entropy.
%! start = regexp(printed, 'random state at start ([0-9]+)', 'tokens', 'once');
%! assert(str2double(start{1}), frames(1).randomState);
%! [printedAgain, again] = evalc('run_example(''disparities'', disparities)');
%! assert(again(1).randomState ~= frames(1).randomState, 'two runs started from the same random state');
%! for k = 1:numel(frames)
%!   f = frames(k);
%!   line = sprintf('trial %d: disparity %+d, random state %d', k, f.disparity, f.randomState);
%!   assert(~isempty(strfind(printed, line)), 'the example did not print "%s"', line);
%!   [height, width, ~] = size(f.image);
%!   rows = (height - 300) / 2 + (1:300);
%!   columns = (width / 2 - 300) / 2 + (1:300);
%!   assert(isequal(f.image(rows, columns, :), f.left), 'trial %d: left half', k);
%!   assert(isequal(f.image(rows, width / 2 + columns, :), f.right), 'trial %d: right half', k);
%!   assert(~isequal(f.left, f.right));
%!   check_repeats(f);
%! end
%! assert(numel(unique([frames.randomState])) == numel(frames));

%!test
%! frame = run_example('anaglyph', 'disparities', 3);
%! [height, width, ~] = size(frame.image);
%! drawn = frame.image((height - 300) / 2 + (1:300), (width - 300) / 2 + (1:300), :);
%! assert(isequal(drawn(:, :, 1), frame.left(:, :, 1)));
%! assert(isequal(drawn(:, :, 2), frame.right(:, :, 2)));
%! assert(~any(drawn(:, :, 3)(:)));
%! check_repeats(frame);

%!test
%! % Dynamic noise on the real Screen: a fresh pair at each flip, each
%! % remade by its recorded random state. (Xvfb's timestamps say nothing of
%! % a real display; the count of missed refreshes is checked against the
%! % stand-in in example_dynamic_test.m.)
%! % Xvfb's flips do not wait for a vertical blank: the example says so.
%! lastwarn('');
%! [printed, missed, flips] = evalc('run_example(''dynamic'', ''disparities'', [1 -2])');
%! [message, id] = lastwarn();
%! assert(id, 'ptb_stereo_trial:noVsync');
%! assert(~isempty(strfind(message, 'no vertical sync')), message);
%! assert(isscalar(missed) && missed >= 0 && missed == fix(missed));
%! assert(missed, sum([flips.missed]));
%! assert([flips.disparity], [1 -2]);
%! assert(all(diff([flips.time]) > 0));
