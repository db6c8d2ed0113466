function state = visible_state(s)
% Everything a session shows: its fields' texts, the selections (as disp
% shows them), the random state, the options and both images.
  state.fields = arrayfun(@(n) s.field(n), 1:14, 'UniformOutput', false);
  state.shown = evalc('disp(s)');
  state.randomState = s.randomState;
  state.options = s.options;
  state.left = s.left;
  state.right = s.right;
end
