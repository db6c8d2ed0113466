function rect = CenterRect(rect, around)
% Psychtoolbox's CenterRect: rect moved to the centre of around.
  shift = [(around(1) + around(3) - rect(1) - rect(3)) / 2, (around(2) + around(4) - rect(2) - rect(4)) / 2];
  rect = rect + [shift shift];
end
