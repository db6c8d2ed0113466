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
%!  s.randomState = frame.randomState;
%!  s.setField('disparity', sprintf('%d', frame.disparity));
%!  s.drawAll();
%!  assert(isequal({s.left, s.right}, {frame.left, frame.right}), 'disparity %d', frame.disparity);
%!endfunction

%!test
%! disparities = [-6 0 6];
%! [printed, frames] = evalc('run_example(''disparities'', disparities)');
%! assert([frames.disparity], disparities);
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
%! frame = run_example('anaglyph', 'disparities', 4);
%! [height, width, ~] = size(frame.image);
%! drawn = frame.image((height - 300) / 2 + (1:300), (width - 300) / 2 + (1:300), :);
%! assert(isequal(drawn(:, :, 1), frame.left(:, :, 1)));
%! assert(isequal(drawn(:, :, 2), frame.right(:, :, 2)));
%! assert(~any(drawn(:, :, 3)(:)));
%! check_repeats(frame);
