function frames = ptb_stereo_trial(varargin)
% ptb_stereo_trial  A fresh stereogram per trial, presented in stereo with Psychtoolbox.
%
%   ptb_stereo_trial()              split screen (stereo mode 4): the left image
%                                   on the left half of the screen, the right
%                                   image on the right half, for a mirror
%                                   stereoscope
%   ptb_stereo_trial('anaglyph')    red-green anaglyph (stereo mode 6): the
%                                   left image in red, the right in green
%   ptb_stereo_trial(..., 'disparities', [-8 -4 0 4 8])
%                                   one trial per disparity, in this order
%   ptb_stereo_trial(..., 'seconds', 2)
%                                   how long each pair stays on the screen
%   ptb_stereo_trial(..., 'screen', n)
%                                   the screen to open (default: the last)
%   frames = ptb_stereo_trial(...)  also reads each frame back as drawn, just
%                                   before it is shown: a struct array with
%                                   disparity, randomState, left, right (the
%                                   pair) and image (the whole window, RGB)
%
%   Each trial sets the disparity, paints a new dense pair with
%   stereopair.Session, makes a texture of each image, draws the left one
%   into the left eye's buffer and the right one into the right eye's
%   (Screen('SelectStereoDrawBuffer')), and flips. Each image is drawn
%   centred, pixel for pixel (no scaling, no filtering). The random state
%   printed with a trial repeats its pair exactly:
%
%     s = stereopair.Session(); s.randomState = STATE;
%     s.setField('disparity', DISPARITY); s.drawAll();
%
%   Needs Psychtoolbox-3 (Debian: octave-psychtoolbox-3) and the stereopair
%   package on the path, e.g. addpath('build/octave'). On a machine without
%   a tuned display, skip Psychtoolbox's timing tests first:
%     Screen('Preference', 'SkipSyncTests', 2)

  options = struct('anaglyph', false, 'disparities', [-8 -4 0 4 8], 'seconds', 2, 'screen', []);
  k = 1;
  while k <= numel(varargin)
    name = varargin{k};
    if strcmp(name, 'anaglyph')
      options.anaglyph = true;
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
  frames = struct('disparity', {}, 'randomState', {}, 'left', {}, 'right', {}, 'image', {});
  window = Screen('OpenWindow', options.screen, 0, [], [], [], stereoMode);
  try
    for trial = 1:numel(options.disparities)
      disparity = options.disparities(trial);
      session.setField('disparity', sprintf('%d', disparity));
      state = session.randomState;
      session.drawAll();
      pair = {session.left, session.right};

      % In both modes each eye's buffer has the size of one eye's view.
      where = CenterRect([0 0 size(pair{1}, 2) size(pair{1}, 1)], Screen('Rect', window));
      for eye = 0:1
        Screen('SelectStereoDrawBuffer', window, eye);
        texture = Screen('MakeTexture', window, pair{eye + 1});
        Screen('DrawTexture', window, texture, [], where, 0, 0);
        Screen('Close', texture);
      end
      % Drawing is done. The flip below keeps the back buffer as it is
      % (dontclear 1, as said here), so the frame can be read back first.
      Screen('DrawingFinished', window, 1);
      if nargout > 0
        frames(end + 1) = struct('disparity', disparity, 'randomState', state, 'left', pair{1}, ...
                                 'right', pair{2}, 'image', Screen('GetImage', window, [], 'backBuffer'));
      end
      shown = Screen('Flip', window, 0, 1);
      fprintf('trial %d: disparity %+d, random state %d\n', trial, disparity, state);

      % A blank screen once the pair has been shown for its time.
      for eye = 0:1
        Screen('SelectStereoDrawBuffer', window, eye);
        Screen('FillRect', window, 0);
      end
      Screen('Flip', window, shown + options.seconds);
    end
  catch problem
    Screen('CloseAll');
    rethrow(problem);
  end
  Screen('CloseAll');
end
