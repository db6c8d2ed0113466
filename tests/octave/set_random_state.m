function set_random_state(s, value)
% s.randomState = value, as a function for tables of actions.
  s.randomState = value;
end
