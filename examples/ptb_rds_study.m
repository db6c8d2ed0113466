function [data, frames] = ptb_rds_study(varargin)
% ptb_rds_study  A stereo threshold study: random-dot stereograms with
% sub-pixel disparities, QUEST, key presses, and the display's timing checked.
%
%   data = ptb_rds_study()          60 trials in stereo mode 4 (split screen,
%                                   for a mirror stereoscope), answered with
%                                   the keys n (near, in front) and f (far,
%                                   behind); Escape stops the run
%   ptb_rds_study('mode', 6)        Psychtoolbox's stereo modes: 1 (frame-
%                                   sequential, shutter glasses), 4 (split
%                                   screen), 6 (anaglyph; 'gains' below),
%                                   8 (red-blue anaglyph), 10 (one window per
%                                   eye, on two screens), 100 (line
%                                   interleaved: the left image on even
%                                   lines, the right on odd ones)
%   [data, frames] = ptb_rds_study(...)
%                                   also reads each trial's first frame back
%                                   as drawn: trial, left, right (the pair)
%                                   and image (the whole window, RGB)
%
%   Options, as name, value pairs:
%     'trials', 60            answered trials that are not catch trials
%     'catchRate', 0.1        the share of catch trials, at zero disparity
%     'distanceMm', 570       viewing distance
%     'pitchMm', 0.28         the width of one display pixel
%     'imageSize', 400        each eye's image, shown pixel for pixel
%     'seconds', 0.5          how long each pair stays up
%     'seed', ''              the dots' seed, decimal text 0 ... 2^64 - 1;
%                             empty: 8 bytes of the operating system's
%                             entropy. Printed and saved with the data
%     'output', ''            the data files' stem: STEM.mat and STEM.csv;
%                             empty: ptb_rds_study_SEED in the current folder
%     'keys', {'n', 'f'}      the near and far keys (KbName's names)
%     'observer', []          a true threshold in arcsec: a simulated observer
%                             (QUEST's own psychometric function) answers
%                             instead of the keyboard
%     'gains', {}             mode 6 and 8: {leftGains, rightGains} for
%                             SetAnaglyphStereoParameters; by default
%                             {[1 0 0], [0 1 1]} (red-cyan) in mode 6 and
%                             {[1 0 0], [0 0 1]} in mode 8
%     'allowNoVsync', false   go on, with a warning, where flips come faster
%                             than the display refreshes (no vertical sync);
%                             by default that stops the run
%     'screen', []            the screen to open (default: the last)
%
%   Each trial paints a pair with stereopair's random-dot painter
%   (s.drawRds()): scattered dots, a square target whose disparity QUEST
%   (rds_quest.m) asks for in arcsec, painted to 1/1024 px, a nonius
%   fixation mark and a zero-disparity fusion frame. Trial k is frame k of
%   the one seed, so the seed, the frame and the rds options saved with the
%   data remake every pair exactly:
%
%     s = stereopair.Session(); s.setOption('image-size', data.imageSize);
%     for k = 1:size(data.rds, 1), s.setOption(data.rds{k, :}); end
%     s.setOption('rds-frame', t.frame); s.setOption('rds-disparity', t.rdsDisparity);
%     s.drawRds();                                  % t = data.trials(k)
%
%   Octave's rand is seeded from the seed's low 32 bits, so the catch trials,
%   the depths and a simulated observer's answers repeat with the seed too.
%
%   Timing: every flip is asked for the refresh after the one before, and
%   data.flips keeps each flip's VBL timestamp, Screen('Flip')'s own Missed
%   value (positive: the deadline was missed) and the refreshes skipped
%   before it, from the timestamps. Before the first trial ten blank flips
%   measure the display: flips that come faster than three quarters of a
%   refresh mean no vertical sync, and the run stops there unless
%   'allowNoVsync' is true.
%
%   Needs Psychtoolbox-3 (Debian: octave-psychtoolbox-3) and the stereopair
%   package on the path, e.g. addpath('build/octave', 'examples').

  options = struct('mode', 4, 'trials', 60, 'catchRate', 0.1, 'distanceMm', 570, 'pitchMm', 0.28, ...
                   'imageSize', 400, 'seconds', 0.5, 'seed', '', 'output', '', 'keys', {{'n', 'f'}}, ...
                   'observer', [], 'gains', {{}}, 'allowNoVsync', false, 'screen', []);
  if mod(numel(varargin), 2)
    error('ptb_rds_study: options come as name, value pairs');
  end
  for k = 1:2:numel(varargin)
    if ~ischar(varargin{k}) || ~isfield(options, varargin{k})
      error('ptb_rds_study: no option %s', num2str(varargin{k}));
    end
    options.(varargin{k}) = varargin{k + 1};
  end
  if ~any(options.mode == [1 4 6 8 10 100])
    error('ptb_rds_study: stereo mode %g is not one of 1, 4, 6, 8, 10 and 100', options.mode);
  end
  if isempty(which('stereopair.Session'))
    error('ptb_rds_study: put the stereopair package on the path first, e.g. addpath(''build/octave'')');
  end

  seed = options.seed;
  if isempty(seed)
    seed = entropy_seed();
  elseif ~ischar(seed) || isempty(regexp(seed, '^[0-9]+$', 'once'))
    error('ptb_rds_study: the seed is decimal text, e.g. ''12345'' (a double would lose the bits above 2^53)');
  end
  fprintf('seed %s\n', seed);
  session = stereopair.Session();
  session.setOption('image-size', options.imageSize);
  rds = {'rds-seed', seed; 'rds-lifetime', '1'; 'rds-dots', 'scattered'; 'rds-dot-size', '2';
         'rds-dot-shape', 'square'; 'rds-density', '0.5'; 'rds-polarity', 'mixed'; 'rds-background', '0.5';
         'rds-contrast', '1'; 'rds-background-disparity', '0'; 'rds-target', 'square'; 'rds-target-size', 'auto';
         'rds-target-x', '0'; 'rds-target-y', '0'; 'rds-correlation', '1'; 'rds-fixation', 'nonius';
         'rds-border', '16'; 'rds-gamma', 'srgb'};
  for k = 1:size(rds, 1)
    session.setOption(rds{k, :});  % a seed the painter refuses stops here, before any window opens
  end
  rand('twister', low_word(seed));
  staircase = rds_quest('create', 'distanceMm', options.distanceMm, 'pitchMm', options.pitchMm, ...
                        'catchRate', options.catchRate);
  stem = options.output;
  if isempty(stem)
    stem = ['ptb_rds_study_' seed];
  end

  data = struct('seed', seed, 'imageSize', options.imageSize, 'rds', {rds}, 'mode', options.mode, ...
                'distanceMm', options.distanceMm, 'pitchMm', options.pitchMm, 'flipInterval', NaN, ...
                'noVsync', false, 'stopped', '', 'trials', struct([]), 'flips', struct([]), 'missed', 0, ...
                'skipped', 0, 'threshold', NaN);
  frames = struct('trial', {}, 'left', {}, 'right', {}, 'image', {});
  window = open_window(options);
  try
    [data, frames] = run_trials(window, session, staircase, options, data, stem, nargout > 1);
  catch problem
    Screen('CloseAll');
    rethrow(problem);
  end
  Screen('CloseAll');
  save_data(data, stem);
  fprintf('threshold %.1f arcsec after %d trials; %d flips missed their deadline, %d refreshes skipped; data in %s.mat and %s.csv\n', ...
          data.threshold, numel(data.trials), data.missed, data.skipped, stem, stem);
end

function [data, frames] = run_trials(window, session, staircase, options, data, stem, readBack)
  KbName('UnifyKeyNames');
  keys = [KbName(options.keys{1}), KbName(options.keys{2}), KbName('ESCAPE')];
  interval = Screen('GetFlipInterval', window);
  data.flipInterval = interval;
  blankValue = round(255 * (1.055 * 0.5 ^ (1 / 2.4) - 0.055));  % rds-background 0.5 through sRGB
  frames = struct('trial', {}, 'left', {}, 'right', {}, 'image', {});
  flips = struct('trial', {}, 'time', {}, 'missed', {}, 'skipped', {});

  % Ten blank flips, each asked for the next refresh, measure the display.
  blank(window, blankValue);
  time = Screen('Flip', window);
  gaps = zeros(1, 10);
  for k = 1:10
    blank(window, blankValue);
    previous = time;
    time = Screen('Flip', window, previous + interval / 2);
    gaps(k) = time - previous;
  end
  if median(gaps) < 0.75 * interval
    message = sprintf(['flips came every %.1f ms on a display that refreshes every %.1f ms: no vertical sync, ' ...
                       'so neither the timing nor the missed flips can be trusted'], 1000 * median(gaps), 1000 * interval);
    data.noVsync = true;
    if ~options.allowNoVsync
      data.stopped = 'no vertical sync';
      warning('ptb_rds_study:noVsync', '%s; the run stops (''allowNoVsync'', true goes on)', message);
      error('ptb_rds_study:noVsync', 'ptb_rds_study: stopped: %s', message);
    end
    warning('ptb_rds_study:noVsync', '%s; going on, as allowNoVsync asks', message);
  end

  perTrial = max(1, round(options.seconds / interval));
  answered = 0;
  try
    while answered < options.trials
      [staircase, trial] = rds_quest('next', staircase);
      frame = numel(staircase.trials) + 1;
      rdsDisparity = sprintf('%.9f', trial.pixels);
      session.setOption('rds-frame', sprintf('%d', frame));
      session.setOption('rds-disparity', rdsDisparity);
      session.drawRds();
      pair = {session.left, session.right};
      textures = [Screen('MakeTexture', window, pair{1}), Screen('MakeTexture', window, pair{2})];
      where = CenterRect([0 0 options.imageSize options.imageSize], Screen('Rect', window));
      missedHere = 0;
      skippedHere = 0;
      for k = 1:perTrial
        for eye = 0:1
          Screen('SelectStereoDrawBuffer', window, eye);
          Screen('DrawTexture', window, textures(eye + 1), [], where, 0, 0);
        end
        % The flip keeps the back buffer (dontclear 1), so the frame can be read first.
        Screen('DrawingFinished', window, 1);
        if readBack && k == 1
          frames(end + 1) = struct('trial', frame, 'left', pair{1}, 'right', pair{2}, ...
                                   'image', Screen('GetImage', window, [], 'backBuffer'));
        end
        previous = time;
        [time, ~, ~, missed] = Screen('Flip', window, previous + interval / 2, 1);
        if k == 1
          onset = time;
        end
        skipped = max(0, round((time - previous) / interval) - 1);
        flips(end + 1) = struct('trial', frame, 'time', time, 'missed', missed, 'skipped', skipped);
        missedHere = missedHere + (missed > 0);
        skippedHere = skippedHere + skipped;
      end
      Screen('Close', textures);
      blank(window, blankValue);
      previous = time;
      time = Screen('Flip', window, previous + interval / 2);
      flips(end + 1) = struct('trial', frame, 'time', time, 'missed', NaN, 'skipped', ...
                              max(0, round((time - previous) / interval) - 1));

      if isempty(options.observer)
        [response, rt] = wait_for_key(keys, onset);
        if isempty(response)
          data.stopped = 'Escape';
          break;
        end
      else
        response = rds_quest('observe', staircase, trial, options.observer);
        rt = NaN;
      end
      staircase = rds_quest('record', staircase, response);
      record = staircase.trials(end);
      record.frame = frame;
      record.rdsDisparity = rdsDisparity;
      record.onset = onset;
      record.rt = rt;
      record.missed = missedHere;
      record.skipped = skippedHere;
      if isempty(data.trials)
        data.trials = record;
      else
        data.trials(end + 1) = record;
      end
      data.flips = flips;
      data.missed = data.missed + missedHere;
      data.skipped = data.skipped + skippedHere;
      answered = answered + ~trial.catch;
      fprintf('trial %d: %s, %.2f arcsec (rds-disparity %s), answer %s; %d flips missed, %d refreshes skipped\n', frame, ...
              trial.depth, trial.shownArcsec, rdsDisparity, response, missedHere, skippedHere);
    end
  catch problem
    % What was answered before the failure is kept.
    if ~isempty(data.trials)
      data.stopped = problem.message;
      save_data(data, stem);
    end
    rethrow(problem);
  end
  data.flips = flips;
  data.threshold = rds_quest('threshold', staircase);
end

% The pipeline each mode needs; every mode goes through PsychImaging so the
% anaglyph gains and the interleaved lines are Psychtoolbox's own.
function window = open_window(options)
  AssertOpenGL();
  screen = options.screen;
  if isempty(screen)
    screen = max(Screen('Screens'));
  end
  PsychImaging('PrepareConfiguration');
  if options.mode == 10
    others = setdiff(Screen('Screens'), screen);
    if isempty(others)
      error('ptb_rds_study: stereo mode 10 needs a second screen for the right eye');
    end
    PsychImaging('AddTask', 'General', 'DualWindowStereo', others(end));
  elseif options.mode == 100
    PsychImaging('AddTask', 'General', 'InterleavedLineStereo', 0);
  end
  window = PsychImaging('OpenWindow', screen, 0, [], [], [], options.mode);
  if any(options.mode == [6 8])
    gains = options.gains;
    if isempty(gains) && options.mode == 6
      gains = {[1 0 0], [0 1 1]};
    elseif isempty(gains)
      gains = {[1 0 0], [0 0 1]};
    end
    SetAnaglyphStereoParameters('LeftGains', window, gains{1});
    SetAnaglyphStereoParameters('RightGains', window, gains{2});
  end
end

function blank(window, value)
  for eye = 0:1
    Screen('SelectStereoDrawBuffer', window, eye);
    Screen('FillRect', window, value);
  end
end

% The near or far key, after every key is up; empty for Escape.
function [response, rt] = wait_for_key(keys, onset)
  KbReleaseWait();
  while true
    [down, secs, code] = KbCheck();
    if down && code(keys(3))
      response = '';
      rt = NaN;
      return;
    elseif down && xor(code(keys(1)), code(keys(2)))
      names = {'near', 'far'};
      response = names{find(code(keys(1:2)), 1)};
      rt = secs - onset;
      return;
    end
    WaitSecs(0.001);
  end
end

function word = low_word(text)
  value = uint64(0);
  for c = text
    value = value * 10 + uint64(c - '0');
  end
  word = double(mod(value, uint64(4294967296)));
end

% STEM.mat holds data as it is; STEM.csv a row per trial with every rds value
% that remakes its pair.
function save_data(data, stem)
  save([stem '.mat'], 'data', '-v7');
  fid = fopen([stem '.csv'], 'w');
  if fid < 0
    error('ptb_rds_study: cannot write %s.csv', stem);
  end
  names = data.rds(:, 1)';
  fprintf(fid, 'trial,catch,depth,asked_arcsec,shown_arcsec,disparity_arcsec,response,correct,rt,missed,skipped,image-size,rds-frame,rds-disparity');
  fprintf(fid, ',%s', names{:});
  fprintf(fid, '\n');
  for t = data.trials(:)'
    fprintf(fid, '%d,%d,%s,%.6f,%.6f,%.6f,%s,%g,%.6f,%d,%d,%d,%d,%s', t.trial, t.catch, t.depth, t.askedArcsec, ...
            t.shownArcsec, t.disparityArcsec, t.response, t.correct, t.rt, t.missed, t.skipped, data.imageSize, ...
            t.frame, t.rdsDisparity);
    fprintf(fid, ',%s', data.rds{:, 2});
    fprintf(fid, '\n');
  end
  fclose(fid);
end
