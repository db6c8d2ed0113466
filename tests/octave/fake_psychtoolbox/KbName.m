function code = KbName(name)
% Key codes for the stand-in keyboard: a letter's character code, 27 for
% Escape; 'UnifyKeyNames' does nothing.
  code = [];
  if strcmp(name, 'ESCAPE')
    code = 27;
  elseif ~strcmp(name, 'UnifyKeyNames')
    code = double(name);
  end
end
