function KbReleaseWait()
% Every stand-in key is up between presses.
end
