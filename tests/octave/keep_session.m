function keep_session()
% Keeps a session in a persistent variable, alive until Octave exits.
  persistent kept
  kept = stereopair.Session();
  kept.drawOccluder();
end
