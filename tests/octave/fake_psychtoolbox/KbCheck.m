function [down, secs, code] = KbCheck()
% The stand-in keyboard: each call takes the next entry of the global
% fake_screen.keys, a cell of the key names held down then ({} for none),
% pressed fake_screen.keyDelay seconds after the last flip.
  global fake_screen
  assert(~isempty(fake_screen.keys), 'the example read the keyboard more often than the test expected');
  held = fake_screen.keys{1};
  fake_screen.keys(1) = [];
  code = zeros(1, 256);
  for k = 1:numel(held)
    code(KbName(held{k})) = 1;
  end
  down = any(code);
  secs = fake_screen.flips(end).time + fake_screen.keyDelay;
end
