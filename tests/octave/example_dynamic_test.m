% examples/ptb_stereo_trial.m in its dynamic mode against a stand-in for
% Psychtoolbox's Screen (fake_psychtoolbox/), whose flips return timestamps
% the test chose: the missed refreshes are counted from them, every flip
% shows a pair of its own, and each recorded random state remakes the pair
% that flip showed.

%!shared source
%! source = getenv('STEREOPAIR_SOURCE_DIR');
%! addpath(fullfile(source, 'examples'));
%! addpath(fullfile(source, 'tests', 'octave', 'fake_psychtoolbox'), '-begin');

%!function pair = remade(state, disparity)
%!  s = stereopair.Session();
%!  s.setOption('square', 'plain');
%!  s.setOption('disparity-split', 'exact');
%!  s.randomState = state;
%!  s.setField('disparity', disparity);
%!  s.drawAll();
%!  pair = {s.left, s.right};
%!endfunction

%!test
%! global fake_screen
%! cleanup = onCleanup(@() clear('-global', 'fake_screen'));
%! interval = 1 / 100;
%! fake_screen.interval = interval;
%! % Four pairs a trial (0.04 s): the first trial misses one refresh before
%! % its third pair, the second two before its second; each trial ends on a blank.
%! steps = [0, 1 1 2 1, 1, 1 3 1 1, 1];
%! fake_screen.times = 250 + cumsum(steps) * interval;
%! % Screen says two flips missed their deadlines, one of them not late by the timestamps.
%! fake_screen.missed = [-1, -1 -1 0.002 -1, -1, 0.001 -1 -1 -1, -1];
%! lastwarn('');
%! [printed, missed, flips] = evalc('ptb_stereo_trial(''dynamic'', ''disparities'', [3 -5], ''seconds'', 0.04, ''randomState'', 4000000000)');
%! assert(missed, 3);
%! assert(flips(1).randomState, 4000000000);
%! assert([flips.missed], [0 0 1 0 0 2 0 0]);
%! assert([flips.late], logical([0 0 1 0 1 0 0 0]));
%! assert(isempty(lastwarn()), 'a warning with flips at the refresh');
%! assert([flips.trial], [1 1 1 1 2 2 2 2]);
%! assert([flips.disparity], [3 3 3 3 -5 -5 -5 -5]);
%! assert(isempty(fake_screen.times), 'flips left unused');
%! assert(numel(unique([flips.randomState])) == numel(flips), 'a pair shown twice');
%! assert(~isempty(strfind(printed, '1 refreshes missed')) && ~isempty(strfind(printed, '2 refreshes missed')));
%! shown = fake_screen.flips;
%! pairFlips = [2:5, 7:10];  % after the first flip and between the trials' blanks
%! assert({shown([1 6 11]).left}, {[], [], []});
%! for k = 1:numel(flips)
%!   f = shown(pairFlips(k));
%!   previous = shown(pairFlips(k) - 1);
%!   assert(flips(k).time, f.time);
%!   assert(f.when, previous.time + interval / 2, 1e-9);
%!   assert(isequal({f.left, f.right}, remade(flips(k).randomState, flips(k).disparity)), 'flip %d', k);
%! end
