function WaitSecs(~)
% No time passes for the stand-in keyboard.
end
