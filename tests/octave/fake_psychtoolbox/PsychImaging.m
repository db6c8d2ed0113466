function varargout = PsychImaging(command, varargin)
% Psychtoolbox's PsychImaging, as far as examples/ptb_rds_study.m uses it:
% the tasks asked for are kept in fake_screen.tasks, and the window is the
% stand-in Screen's.
  global fake_screen
  varargout = {};
  switch command
    case 'PrepareConfiguration'
      fake_screen.tasks = {};
    case 'AddTask'
      fake_screen.tasks{end + 1} = varargin;
    case 'OpenWindow'
      varargout = {Screen('OpenWindow', varargin{:})};
    otherwise
      error('the stand-in PsychImaging has no command %s', command);
  end
end
