function SetAnaglyphStereoParameters(command, window, gains)
% Keeps the gains set, in fake_screen.gains.(command).
  global fake_screen
  fake_screen.gains.(command) = gains;
end
