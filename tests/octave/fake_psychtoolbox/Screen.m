function varargout = Screen(command, varargin)
% A stand-in for Psychtoolbox's Screen, enough for examples/ptb_stereo_trial.m
% and examples/ptb_rds_study.m without a display: each Flip returns the next
% of the timestamps a test put in the global fake_screen.times (and, as its
% Missed, the next of fake_screen.missed, -1 when there is none), and
% records when it was asked for and the images drawn into each eye's buffer
% since the last one.
  global fake_screen
  varargout = {};
  switch command
    case 'Screens'
      varargout = {0};
    case 'OpenWindow'
      fake_screen.eye = 0;
      fake_screen.buffers = {[], []};
      fake_screen.textures = {};
      fake_screen.flips = struct('when', {}, 'time', {}, 'left', {}, 'right', {});
      fake_screen.stereoMode = 0;
      if numel(varargin) >= 6
        fake_screen.stereoMode = varargin{6};
      end
      varargout = {10};
    case 'Rect'
      varargout = {[0 0 800 600]};
    case 'GetFlipInterval'
      varargout = {fake_screen.interval};
    case 'SelectStereoDrawBuffer'
      fake_screen.eye = varargin{2};
    case 'MakeTexture'
      fake_screen.textures{end + 1} = varargin{2};
      varargout = {numel(fake_screen.textures)};
    case 'DrawTexture'
      fake_screen.buffers{fake_screen.eye + 1} = fake_screen.textures{varargin{2}};
    case 'FillRect'
      fake_screen.buffers{fake_screen.eye + 1} = [];
    case 'Flip'
      assert(~isempty(fake_screen.times), 'the example flipped more often than the test expected');
      when = 0;
      if numel(varargin) >= 2
        when = varargin{2};
      end
      time = fake_screen.times(1);
      fake_screen.times(1) = [];
      missed = -1;
      if isfield(fake_screen, 'missed') && ~isempty(fake_screen.missed)
        missed = fake_screen.missed(1);
        fake_screen.missed(1) = [];
      end
      fake_screen.flips(end + 1) = struct('when', when, 'time', time, 'left', {fake_screen.buffers{1}}, ...
                                          'right', {fake_screen.buffers{2}});
      varargout = {time, time, time, missed, 0};
    case {'Close', 'DrawingFinished', 'CloseAll', 'Preference'}
    otherwise
      error('the stand-in Screen has no command %s', command);
  end
end
