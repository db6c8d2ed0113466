function [result, flips] = ptb_stereo_trial(varargin)
% ptb_stereo_trial  A fresh stereogram per trial, presented in stereo with Psychtoolbox.
%
%   ptb_stereo_trial()              split screen (stereo mode 4): the left image
%                                   on the left half of the screen, the right
%                                   image on the right half, for a mirror
%                                   stereoscope
%   ptb_stereo_trial('anaglyph')    red-green anaglyph (stereo mode 6): the
%                                   left image in red, the right in green
%   ptb_stereo_trial(..., 'disparities', [-8 -4 0 4 8])
%                                   one trial per disparity in pixels, in
%                                   this order; odd ones too
%   ptb_stereo_trial(..., 'seconds', 2)
%                                   how long each trial's pair stays on the
%                                   screen
%   ptb_stereo_trial(..., 'screen', n)
%                                   the screen to open (default: the last)
%   ptb_stereo_trial(..., 'randomState', r)
%                                   the random state to start from, 0 ...
%                                   4294967295; by default one from the
%                                   operating system's entropy
%                                   (entropy_seed.m), printed, so that no
%                                   two runs show the same dots
%   frames = ptb_stereo_trial(...)  also reads each frame back as drawn, just
%                                   before it is shown: a struct array with
%                                   disparity, randomState, left, right (the
%                                   pair) and image (the whole window, RGB)
%
%   Dynamic noise, a fresh pair on every flip:
%   [missed, flips] = ptb_stereo_trial('dynamic', ...)
%                                   each trial shows a new pair (new dots,
%                                   the same disparity) at every refresh for
%                                   its seconds. missed counts the refreshes
%                                   that passed without a new pair, from the
%                                   timestamps Screen('Flip') returns; flips
%                                   records every flip: trial, disparity,
%                                   randomState, time (the flip's VBL
%                                   timestamp), missed (refreshes missed
%                                   just before it) and late (Screen('Flip')
%                                   said it missed its deadline). Flips that
%                                   come faster than the refresh (no vertical
%                                   sync) make a warning: the counts mean
%                                   nothing then
%
%   The pairs are dense random-dot stereograms painted by stereopair.Session
%   with square=plain (the square's cells black and white like the rest, so
%   that only the disparity shows it) and disparity-split=exact (the images
%   differ by exactly the disparity, odd ones included). Each pair becomes a
%   texture per eye; the left one is drawn into the left eye's buffer and the
%   right one into the right eye's (Screen('SelectStereoDrawBuffer')),
%   centred, pixel for pixel (no scaling, no filtering), then the window
%   flips. The random state printed or recorded with a pair repeats it
%   exactly:
%
%     s = stereopair.Session();
%     s.setOption('square', 'plain'); s.setOption('disparity-split', 'exact');
%     s.randomState = STATE; s.setField('disparity', DISPARITY); s.drawAll();
%
%   Needs Psychtoolbox-3 (Debian: octave-psychtoolbox-3) and the stereopair
%   package on the path, e.g. addpath('build/octave'). On a machine without
%   a tuned display, skip Psychtoolbox's timing tests first:
%     Screen('Preference', 'SkipSyncTests', 2)

  options = struct('anaglyph', false, 'dynamic', false, 'disparities', [-8 -4 0 4 8], 'seconds', 2, 'screen', [], ...
                   'randomState', []);
  k = 1;
  while k <= numel(varargin)
    name = varargin{k};
    if any(strcmp(name, {'anaglyph', 'dynamic'}))
      options.(name) = true;
      k = k + 1;
    elseif ischar(name) && isfield(options, name) && k < numel(varargin)
      options.(name) = varargin{k + 1};
      k = k + 2;
    else
      error('ptb_stereo_trial: unknown option or missing value at argument %d', k);
    end
  end
  if isempty(which('stereopair.Session'))
    error('ptb_stereo_trial: put the stereopair package on the path first, e.g. addpath(''build/octave'')');
  end

  AssertOpenGL();
  if isempty(options.screen)
    options.screen = max(Screen('Screens'));
  end
  stereoMode = 4;
  if options.anaglyph
    stereoMode = 6;
  end

  session = stereopair.Session();
  session.setOption('square', 'plain');
  session.setOption('disparity-split', 'exact');
  % A session starts from random state 0, as the window does: every run
  % would show the same dots.
  if isempty(options.randomState)
    [~, options.randomState] = entropy_seed();
  end
  session.randomState = options.randomState;
  fprintf('random state at start %d\n', options.randomState);
  window = Screen('OpenWindow', options.screen, 0, [], [], [], stereoMode);
  flips = [];
  try
    if options.dynamic
      [result, flips] = dynamic_trials(window, session, options);
    else
      result = static_trials(window, session, options, nargout > 0);
    end
  catch problem
    Screen('CloseAll');
    rethrow(problem);
  end
  Screen('CloseAll');
end

function frames = static_trials(window, session, options, readBack)
  frames = struct('disparity', {}, 'randomState', {}, 'left', {}, 'right', {}, 'image', {});
  for trial = 1:numel(options.disparities)
    disparity = options.disparities(trial);
    session.setField('disparity', disparity);
    state = session.randomState;
    session.drawAll();
    pair = {session.left, session.right};
    draw_pair(window, pair);
    % Drawing is done. The flip below keeps the back buffer as it is
    % (dontclear 1, as said here), so the frame can be read back first.
    Screen('DrawingFinished', window, 1);
    if readBack
      frames(end + 1) = struct('disparity', disparity, 'randomState', state, 'left', pair{1}, ...
                               'right', pair{2}, 'image', Screen('GetImage', window, [], 'backBuffer'));
    end
    shown = Screen('Flip', window, 0, 1);
    fprintf('trial %d: disparity %+d, random state %d\n', trial, disparity, state);
    blank(window, shown + options.seconds);
  end
end

function [missed, flips] = dynamic_trials(window, session, options)
  interval = Screen('GetFlipInterval', window);
  perTrial = max(1, round(options.seconds / interval));
  flips = struct('trial', {}, 'disparity', {}, 'randomState', {}, 'time', {}, 'missed', {}, 'late', {});
  missed = 0;
  gaps = [];
  time = Screen('Flip', window);  % start on a refresh
  for trial = 1:numel(options.disparities)
    disparity = options.disparities(trial);
    session.setField('disparity', disparity);
    firstState = session.randomState;
    lateHere = 0;
    for k = 1:perTrial
      state = session.randomState;
      session.drawAll();
      draw_pair(window, {session.left, session.right});
      Screen('DrawingFinished', window);
      % Asked for half a refresh after the last flip: the next refresh, if
      % the pair was ready in time. A flip that comes n refreshes after the
      % last one has missed n - 1.
      previous = time;
      [time, ~, ~, deadline] = Screen('Flip', window, previous + interval / 2);
      gaps(end + 1) = time - previous;
      skipped = max(0, round((time - previous) / interval) - 1);
      lateHere = lateHere + skipped;
      flips(end + 1) = struct('trial', trial, 'disparity', disparity, 'randomState', state, 'time', time, ...
                              'missed', skipped, 'late', deadline > 0);
    end
    missed = missed + lateHere;
    fprintf('trial %d: disparity %+d, %d pairs from random state %d, %d refreshes missed\n', trial, disparity, ...
            perTrial, firstState, lateHere);
    time = blank(window, time + interval / 2);
  end
  if median(gaps) < 0.75 * interval
    warning('ptb_stereo_trial:noVsync', ['flips came every %.1f ms on a display that refreshes every %.1f ms: ' ...
            'no vertical sync, so the refreshes missed cannot be counted'], 1000 * median(gaps), 1000 * interval);
  end
end

% Each eye's image into its buffer. In both stereo modes each eye's buffer
% has the size of one eye's view.
function draw_pair(window, pair)
  where = CenterRect([0 0 size(pair{1}, 2) size(pair{1}, 1)], Screen('Rect', window));
  for eye = 0:1
    Screen('SelectStereoDrawBuffer', window, eye);
    texture = Screen('MakeTexture', window, pair{eye + 1});
    Screen('DrawTexture', window, texture, [], where, 0, 0);
    Screen('Close', texture);
  end
end

% A blank screen from `when` on; returns the time it came.
function time = blank(window, when)
  for eye = 0:1
    Screen('SelectStereoDrawBuffer', window, eye);
    Screen('FillRect', window, 0);
  end
  time = Screen('Flip', window, when);
end
