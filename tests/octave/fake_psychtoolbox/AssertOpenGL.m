function AssertOpenGL()
% Psychtoolbox's check, which the stand-in Screen always passes.
end
