function varargout = rds_quest(command, varargin)
% rds_quest  Stereo thresholds in arcsec with Psychtoolbox's QUEST.
%
%   A near/far task: each trial shows a disparity, crossed (near) or
%   uncrossed (far) at random, and the observer says which. QUEST
%   (QuestCreate, QuestUpdate, QuestQuantile, QuestMean from Psychtoolbox's
%   Quest folder) runs on log10 of the disparity's size in arcsec. A share of
%   the trials are catch trials at zero disparity: they are recorded with
%   their answer, neither correct nor wrong, and QUEST never sees them.
%
%   s = rds_quest('create', name, value, ...)
%       a staircase. Options: distanceMm (570), pitchMm (0.28), catchRate
%       (0.1), wholePixels (false: pixels unrounded, as the random-dot
%       painter shows them to 1/1024 px; true: rounded, as a whole-pixel
%       painter shows them), guessArcsec (30), guessSd (2, log10 units),
%       pThreshold (0.82), beta (3.5), delta (0.01), gamma (0.5), minArcsec
%       (1), maxArcsec (1000): the range the disparities asked for are kept
%       to.
%   [s, trial] = rds_quest('next', s)
%       the next trial, a struct: trial, catch, depth ('near', 'far' or
%       'catch'), askedArcsec, pixels (the disparity to paint, negative for
%       near, 0 on a catch trial), shownArcsec (what those pixels make, to
%       the painter's 1/1024 px), disparityArcsec (shown, negative for near).
%       Catch trials and depths are drawn from rand, so seed it for a run
%       that repeats.
%   s = rds_quest('record', s, response)
%       the answer to the pending trial, 'near' or 'far'; s.trials gets the
%       trial with response and correct (NaN on a catch trial). QUEST is
%       updated with the disparity asked for.
%   t = rds_quest('threshold', s)     the estimate, 10^QuestMean, arcsec
%   response = rds_quest('observe', s, trial, thresholdArcsec)
%       a simulated observer with the staircase's own psychometric function
%       at its true threshold (QuestSimulate, which draws from rand),
%       answering from the disparity shown; at zero it guesses.
%   results = rds_quest('recovery', name, value, ...)
%       simulated runs: thresholds ([8 16 33] arcsec), runs (200), trials
%       (60 answered trials that are not catch trials), factor (1.5), and
%       any 'create' option. Run r (from 0) of the k-th threshold (from 0)
%       seeds rand('twister', r + runs * k). One struct per threshold:
%       threshold, within (the share of estimates within the factor),
%       median, estimates.
%   rds_quest()   prints the recovery table, sub-pixel and whole pixels.
%
%   Needs Psychtoolbox's Quest folder on the path (Debian:
%   octave-psychtoolbox-3, /usr/share/psychtoolbox-3/Quest); no display.
  if nargin == 0
    print_table();
    return;
  end
  switch command
    case 'create'
      varargout = {create(varargin{:})};
    case 'next'
      [varargout{1}, varargout{2}] = next_trial(varargin{:});
    case 'record'
      varargout = {record(varargin{:})};
    case 'threshold'
      varargout = {10 ^ QuestMean(varargin{1}.q)};
    case 'observe'
      varargout = {observe(varargin{:})};
    case 'recovery'
      varargout = {recovery(varargin{:})};
    otherwise
      error('rds_quest: no command %s', command);
  end
end

function s = create(varargin)
  o = struct('distanceMm', 570, 'pitchMm', 0.28, 'catchRate', 0.1, 'wholePixels', false, 'guessArcsec', 30, ...
             'guessSd', 2, 'pThreshold', 0.82, 'beta', 3.5, 'delta', 0.01, 'gamma', 0.5, 'minArcsec', 1, ...
             'maxArcsec', 1000);
  o = set_options(o, 'rds_quest', varargin);
  usable = @(v) isnumeric(v) && isscalar(v) && isreal(v) && isfinite(v) && v > 0;
  if ~(usable(o.distanceMm) && usable(o.pitchMm))
    error('rds_quest: the viewing distance and the pixel pitch must be positive and finite');
  end
  if ~(isscalar(o.catchRate) && o.catchRate >= 0 && o.catchRate < 1)
    error('rds_quest: catchRate must be at least 0 and below 1');
  end
  if ~(usable(o.minArcsec) && usable(o.maxArcsec) && o.minArcsec < o.maxArcsec && usable(o.guessArcsec))
    error('rds_quest: needs 0 < minArcsec < maxArcsec and a positive guessArcsec');
  end
  if isempty(which('QuestCreate'))
    error('rds_quest: put Psychtoolbox''s Quest folder on the path (Debian: octave-psychtoolbox-3)');
  end
  s.options = o;
  s.q = QuestCreate(log10(o.guessArcsec), o.guessSd, o.pThreshold, o.beta, o.delta, o.gamma);
  s.trials = struct('trial', {}, 'catch', {}, 'depth', {}, 'askedArcsec', {}, 'pixels', {}, 'shownArcsec', {}, ...
                    'disparityArcsec', {}, 'response', {}, 'correct', {});
  s.pending = [];
end

function [s, trial] = next_trial(s)
  if ~isempty(s.pending)
    error('rds_quest: the trial before has no answer yet: record it first');
  end
  o = s.options;
  isCatch = o.catchRate > 0 && rand() < o.catchRate;
  asked = 0;
  depth = 'catch';
  if ~isCatch
    if rand() < 0.5
      depth = 'near';
    else
      depth = 'far';
    end
    asked = min(max(10 ^ QuestQuantile(s.q), o.minArcsec), o.maxArcsec);
  end
  % 2 d tan(angle / 2) / pitch; the painter keeps positions to 1/1024 px.
  pixels = 2 * o.distanceMm * tan(asked / 3600 * pi / 360) / o.pitchMm;
  if o.wholePixels
    pixels = sign(pixels) * floor(abs(pixels) + 0.5);
  else
    pixels = round(pixels * 1024) / 1024;
  end
  shown = atan(pixels * o.pitchMm / (2 * o.distanceMm)) * 360 / pi * 3600;
  if strcmp(depth, 'near')
    pixels = -pixels;
  end
  trial = struct('trial', numel(s.trials) + 1, 'catch', isCatch, 'depth', depth, 'askedArcsec', asked, ...
                 'pixels', pixels, 'shownArcsec', shown, 'disparityArcsec', sign(pixels) * shown);
  s.pending = trial;
end

function s = record(s, response)
  if isempty(s.pending)
    error('rds_quest: there is no trial to answer');
  end
  if ~any(strcmp(response, {'near', 'far'}))
    error('rds_quest: the answer is ''near'' or ''far''');
  end
  trial = s.pending;
  trial.response = response;
  if trial.catch
    trial.correct = NaN;
  else
    trial.correct = double(strcmp(response, trial.depth));
    s.q = QuestUpdate(s.q, log10(trial.askedArcsec), trial.correct);
  end
  s.trials(end + 1) = trial;
  s.pending = [];
end

function response = observe(s, trial, thresholdArcsec)
  if trial.shownArcsec == 0
    seen = rand() < 0.5;
    depth = 'near';
  else
    seen = QuestSimulate(s.q, log10(trial.shownArcsec), log10(thresholdArcsec));
    depth = trial.depth;
  end
  if seen
    response = depth;
  elseif strcmp(depth, 'near')
    response = 'far';
  else
    response = 'near';
  end
end

function results = recovery(varargin)
  r = struct('thresholds', [8 16 33], 'runs', 200, 'trials', 60, 'factor', 1.5);
  names = varargin(1:2:end);
  mine = ismember(names, fieldnames(r));
  pairs = reshape(varargin, 2, []);
  r = set_options(r, 'rds_quest', reshape(pairs(:, mine), 1, []));
  staircaseOptions = reshape(pairs(:, ~mine), 1, []);
  results = struct('threshold', {}, 'within', {}, 'median', {}, 'estimates', {});
  for k = 0:numel(r.thresholds) - 1
    threshold = r.thresholds(k + 1);
    estimates = zeros(1, r.runs);
    for run = 0:r.runs - 1
      rand('twister', run + r.runs * k);
      s = create(staircaseOptions{:});
      answered = 0;
      while answered < r.trials
        [s, trial] = next_trial(s);
        s = record(s, observe(s, trial, threshold));
        answered = answered + ~trial.catch;
      end
      estimates(run + 1) = 10 ^ QuestMean(s.q);
    end
    within = mean(estimates >= threshold / r.factor & estimates <= threshold * r.factor);
    results(end + 1) = struct('threshold', threshold, 'within', within, 'median', median(estimates), ...
                              'estimates', estimates);
  end
end

function print_table()
  sub = recovery();
  whole = recovery('wholePixels', true);
  fprintf('| true threshold | within 1.5x (sub-pixel) | median estimate | within 1.5x (whole pixels) | median estimate |\n');
  fprintf('|---|---|---|---|---|\n');
  for k = 1:numel(sub)
    fprintf('| %g arcsec | %.1f %% | %.1f arcsec | %.1f %% | %.1f arcsec |\n', sub(k).threshold, 100 * sub(k).within, ...
           sub(k).median, 100 * whole(k).within, whole(k).median);
  end
end

function o = set_options(o, who, pairs)
  if mod(numel(pairs), 2)
    error('%s: options come as name, value pairs', who);
  end
  for k = 1:2:numel(pairs)
    if ~ischar(pairs{k}) || ~isfield(o, pairs{k})
      error('%s: no option %s', who, num2str(pairs{k}));
    end
    o.(pairs{k}) = pairs{k + 1};
  end
end
