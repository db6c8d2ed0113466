% examples/rds_quest.m, the study's QUEST staircase in arcsec, on simulated
% observers without a display: 200 runs of 60 trials recover thresholds of
% 8, 16 and 33 arcsec at 57 cm with 0.28 mm pixels within 1.5x in at least
% 80 % of runs with sub-pixel disparities, and collapse to half a pixel with
% whole ones; catch trials are neither near nor far and leave QUEST as it was.

%!shared source
%! source = getenv('STEREOPAIR_SOURCE_DIR');
%! addpath(fullfile(source, 'examples'));

%!test
%! sub = rds_quest('recovery');
%! whole = rds_quest('recovery', 'wholePixels', true);
%! halfPixel = atan(0.5 * 0.28 / (2 * 570)) * 360 / pi * 3600;   % 50.66 arcsec
%! assert([sub.threshold], [8 16 33]);
%! for k = 1:3
%!   t = sub(k).threshold;
%!   assert(numel(sub(k).estimates), 200);
%!   assert(sub(k).within >= 0.8, '%g arcsec: %.1f %% within 1.5x', t, 100 * sub(k).within);
%!   assert(abs(sub(k).median / t - 1) < 0.1, '%g arcsec: median %.1f', t, sub(k).median);
%!   assert(whole(k).within < 0.8, '%g arcsec, whole pixels: %.1f %% within 1.5x', t, 100 * whole(k).within);
%!   assert(abs(whole(k).median / halfPixel - 1) < 0.05, '%g arcsec, whole pixels: median %.1f', t, whole(k).median);
%! end

%!test
%! % The same seed, the same run.
%! a = rds_quest('recovery', 'thresholds', 16, 'runs', 3);
%! b = rds_quest('recovery', 'thresholds', 16, 'runs', 3);
%! assert(a.estimates, b.estimates);
%! assert(numel(unique(a.estimates)), 3);

%!test
%! % Catch trials: zero disparity, recorded with their answer, neither correct
%! % nor wrong, QUEST untouched; the others update it with what was asked.
%! rand('twister', 5);
%! s = rds_quest('create', 'catchRate', 0.5);
%! seen = {};
%! while numel(s.trials) < 40
%!   [s, trial] = rds_quest('next', s);
%!   pdf = s.q.pdf;
%!   count = s.q.trialCount;
%!   s = rds_quest('record', s, 'near');
%!   r = s.trials(end);
%!   seen{end + 1} = r.depth;
%!   assert(r.response, 'near');
%!   if r.catch
%!     assert(r.depth, 'catch');
%!     assert([r.pixels, r.askedArcsec, r.shownArcsec, r.disparityArcsec], [0 0 0 0]);
%!     assert(isnan(r.correct));
%!     assert(isequal(s.q.pdf, pdf) && s.q.trialCount == count);
%!   else
%!     assert(r.correct, double(strcmp(r.depth, 'near')));
%!     assert(sign(r.pixels), 1 - 2 * strcmp(r.depth, 'near'));
%!     assert(r.disparityArcsec, sign(r.pixels) * r.shownArcsec);
%!     assert(s.q.trialCount, count + 1);
%!     assert(s.q.intensity(s.q.trialCount), log10(r.askedArcsec));
%!   end
%! end
%! assert(all(ismember({'near', 'far', 'catch'}, seen)));

%!test
%! % Pixels: the package's conversion, kept to 1/1024 px, or its whole
%! % pixels; what they show, in arcsec.
%! for whole = [false true]
%!   rand('twister', 1);
%!   s = rds_quest('create', 'wholePixels', whole, 'catchRate', 0);
%!   for k = 1:20
%!     [s, trial] = rds_quest('next', s);
%!     s = rds_quest('record', s, trial.depth);   % right every time: the disparities fall
%!     exact = stereopair.pixelsForArcmin(trial.askedArcsec / 60, 570, 0.28, 'whole', false);
%!     if whole
%!       assert(abs(trial.pixels), stereopair.pixelsForArcmin(trial.askedArcsec / 60, 570, 0.28));
%!       assert(trial.shownArcsec, 60 * stereopair.arcminForPixels(abs(trial.pixels), 570, 0.28), 1e-9);
%!     else
%!       assert(abs(trial.pixels) * 1024, round(exact * 1024));
%!       assert(stereopair.pixelsForArcmin(trial.shownArcsec / 60, 570, 0.28, 'whole', false), abs(trial.pixels), 1e-9);
%!     end
%!   end
%! end

%!test
%! % A simulated observer guesses at zero disparity and, far above its
%! % threshold, is nearly always right.
%! rand('twister', 2);
%! s = rds_quest('create');
%! catchTrial = struct('depth', 'catch', 'shownArcsec', 0);
%! guesses = arrayfun(@(k) rds_quest('observe', s, catchTrial, 10), 1:400, 'UniformOutput', false);
%! assert(all(ismember(guesses, {'near', 'far'})));
%! assert(abs(mean(strcmp(guesses, 'near')) - 0.5) < 0.1);
%! easy = struct('depth', 'far', 'shownArcsec', 200);
%! answers = arrayfun(@(k) rds_quest('observe', s, easy, 10), 1:400, 'UniformOutput', false);
%! assert(mean(strcmp(answers, 'far')) > 0.98);

%!test
%! % Refusals.
%! s = rds_quest('create');
%! [s, trial] = rds_quest('next', s);
%! cases = {
%!   @() rds_quest('next', s),                          'no answer yet'
%!   @() rds_quest('record', s, 'left'),                '''near'' or ''far'''
%!   @() rds_quest('record', rds_quest('create'), 'near'), 'no trial to answer'
%!   @() rds_quest('create', 'pitchMm', 0),             'positive and finite'
%!   @() rds_quest('create', 'distanceMm', Inf),        'positive and finite'
%!   @() rds_quest('create', 'catchRate', 1),           'catchRate'
%!   @() rds_quest('create', 'minArcsec', 10, 'maxArcsec', 5), 'minArcsec'
%!   @() rds_quest('create', 'colour', 1),              'no option colour'
%!   @() rds_quest('create', 'catchRate'),              'name, value pairs'
%!   @() rds_quest('jump'),                             'no command jump'
%! };
%! for k = 1:rows(cases)
%!   try
%!     cases{k, 1}();
%!     error('case %d: not refused', k);
%!   catch problem
%!     assert(~isempty(strfind(problem.message, cases{k, 2})), 'case %d: %s', k, problem.message);
%!   end
%! end
