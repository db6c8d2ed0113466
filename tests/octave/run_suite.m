% Runs one file of %!test blocks with Octave's test(), the stereopair
% package coming from the build folder, and exits with status 1 unless
% every block passed.
%
%   octave-cli --no-gui --norc --no-history run_suite.m SUITE.m
%
% STEREOPAIR_OCTAVE_PATH names the folder that holds +stereopair;
% STEREOPAIR_BATCH the batch tool, the reference for pixels, files and
% messages.
arguments = argv();
here = fileparts(mfilename('fullpath'));
addpath(getenv('STEREOPAIR_OCTAVE_PATH'));
addpath(here);
confirm_recursive_rmdir(false);
[passed, total] = test(fullfile(here, arguments{1}), 'quiet', stdout);
printf('%s: %d of %d blocks passed\n', arguments{1}, passed, total);
exit(total == 0 || passed ~= total);
