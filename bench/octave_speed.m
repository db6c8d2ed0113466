% A dense pair at dot size 1 made through stereopair.Session in Octave with
% both images read (s.drawJulesz(); L = s.left; R = s.right), against the C++
% benchmark's "DenseAtSize/N/1" (the same action on the core,
% bench/stimulus_bench), at image sizes 300, 600 and 1200 (or the ones given).
% The yardstick for Octave's own array handling is a plain copy of an
% NxNx3 uint8 array (B = A; B(1) = 0). Both are measured again with the
% arrays cleared after each turn of the loop, which makes the allocator hand
% their memory back to the system and fetch it anew (page faults) on the
% next turn. Everything is measured in turns, in one run, as CPU time of its
% process; the medians of the turns are compared.
%
%   octave-cli --no-gui --norc --no-history bench/octave_speed.m [BUILD_DIR [ROUNDS [SECONDS [SIZES]]]]
%
% SIZES is a comma-separated list, 300,600,1200 unless given.
1;

function seconds = per_call(kind, s, A, budget)
  % CPU seconds per call, over at least `budget` seconds of calls; the loops
  % are written out so that no function handle's call is counted.
  n = 1;
  while true
    start = cputime();
    switch kind
      case 'pair'
        for i = 1:n
          s.drawJulesz(); L = s.left; R = s.right;
        end
      case 'draw'
        for i = 1:n
          s.drawJulesz();
        end
      case 'read'
        for i = 1:n
          L = s.left;
        end
      case 'copy'
        for i = 1:n
          B = A; B(1) = 0;
        end
      case 'pair, cleared'
        for i = 1:n
          s.drawJulesz(); L = s.left; R = s.right; clear L R;
        end
      case 'two copies, cleared'
        for i = 1:n
          B = A; B(1) = 0; C = A; C(1) = 0; clear B C;
        end
    end
    elapsed = cputime() - start;
    if elapsed >= budget
      seconds = elapsed / n;
      return;
    end
    n = 2 * n;
  end
end

function seconds = cpp_dense(build, side, budget)
  command = sprintf('%s --benchmark_filter=''^DenseAtSize/%d/1$'' --benchmark_min_time=%g --benchmark_format=json', ...
                    fullfile(build, 'bench', 'stimulus_bench'), side, budget);
  [status, output] = system(command);
  assert(status == 0, 'stimulus_bench failed: %s', output);
  result = jsondecode(output).benchmarks;
  assert(strcmp(result.time_unit, 'us'));
  seconds = result.cpu_time / 1e6;
end

arguments = argv();
defaults = {'build', '9', '0.5', '300,600,1200'};
arguments(end + 1:4) = defaults(numel(arguments) + 1:4);
build = make_absolute_filename(arguments{1});
rounds = str2double(arguments{2});
budget = str2double(arguments{3});
sides = str2double(strsplit(arguments{4}, ','));
addpath(fullfile(build, 'octave'));

kinds = {'C++', 'pair', 'draw', 'read', 'copy', 'pair, cleared', 'two copies, cleared'};
for side = sides
  s = stereopair.Session();
  s.setField('dot-size', '1');
  s.setOption('image-size', side);
  s.drawJulesz();
  A = s.left;
  assert(isequal(size(A), [side, side, 3]));
  measured = zeros(rounds, numel(kinds));
  for turn = 1:rounds
    measured(turn, 1) = cpp_dense(build, side, budget);
    for k = 2:numel(kinds)
      measured(turn, k) = per_call(kinds{k}, s, A, budget);
    end
  end
  delete(s);

  median_us = median(measured, 1) * 1e6;
  labels = {sprintf('C++ DenseAtSize/%d/1 (the action alone)', side), ...
            'Octave: s.drawJulesz(); L = s.left; R = s.right', ...
            'Octave: s.drawJulesz() alone', ...
            'Octave: L = s.left alone', ...
            sprintf('Octave: copy of a %dx%dx3 uint8 array', side, side), ...
            'Octave: the pair, then clear L R', ...
            'Octave: two copies, then clear B C'};
  printf('image size %d\n', side);
  for k = 1:numel(kinds)
    printf('  %-50s %9.1f us per call (median of %d; %.0f ... %.0f)\n', labels{k}, median_us(k), rounds, ...
           1e6 * min(measured(:, k)), 1e6 * max(measured(:, k)));
  end
  printf('  pair through Octave / C++:                         %.2f\n', median_us(2) / median_us(1));
  printf('  pair through Octave - C++ (the front end):         %.1f us\n', median_us(2) - median_us(1));
  printf('  two reads / two plain copies:                      %.2f\n', ...
         (median_us(2) - median_us(3)) / (2 * median_us(5)));
end
printf('load average: %s', fileread('/proc/loadavg'));
