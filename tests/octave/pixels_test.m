% Sequences of batch tokens replayed through stereopair.Session, both with
% run() and with the methods one by one, against stereopair-batch on the
% same tokens: the same pixels, the same saved files and the same errors.

%!shared rows
%! rows = {
%!   {}                                                   % the start-up pair
%!   {'type=0', 'draw-sparse'}                            % each sparse type
%!   {'type=1', 'draw-sparse', 'draw-sparse'}
%!   {'type=2', 'draw-sparse'}                            % selected already: no redraw
%!   {'occluder=1', 'occluder-gray=128', 'draw-occluder'}
%!   {'dot-size=1', 'disparity=-6', 'draw-julesz', 'draw-all'}
%!   {'state=4294967295', 'type=0', 'Edit13=7', 'draw-all', 'occluder-top=0x10', 'occluder-bottom=$40', ...
%!    'occluder-gray=200', 'draw-occluder'}
%!   {'Edit14=3', 'type=1', 'occluder=1', 'occluder=0', 'state=0', 'draw-julesz'}
%!   {'dot-size=0', 'draw-julesz', 'dot-size=2', 'draw-sparse'}       % fails, and goes on
%!   {'occluder-gray=%s \n %d', 'draw-occluder', 'Edit9=あ い', 'draw-all', 'Edit9=100', 'draw-all'}
%!   {'save-left=/nonexistent-folder/left.bmp', 'type=0'}
%!   {'square=plain', 'disparity-split=exact', 'disparity=3', 'draw-julesz'}           % options
%!   {'image-size=64', 'dot-size=3', 'disparity-split=exact', 'disparity=-5', 'draw-all', 'type=0', ...
%!    'draw-sparse', 'occluder=1', 'draw-occluder'}
%!   {'image-size=301', 'square=plain', 'draw-all', 'occluder-gray=0', 'draw-occluder'}  % 3 N^2 odd
%!   {'draw-all', 'image-size=16', 'image-size=16'}                                      % new and white
%!   {'checks=strict', 'disparity=400', 'draw-julesz', 'disparity=4', 'draw-julesz'}     % refused, goes on
%! };

%!function check_pair(s, expected, where)
%!  folder = tempname();
%!  mkdir(folder);
%!  cleanup = onCleanup(@() rmdir(folder, 's'));
%!  s.saveLeft(fullfile(folder, 'left.bmp'));
%!  s.saveRight(fullfile(folder, 'right.bmp'));
%!  assert(isequal(s.left, expected.left), '%s: left image differs', where);
%!  assert(isequal(s.right, expected.right), '%s: right image differs', where);
%!  assert(isequal(read_bytes(fullfile(folder, 'left.bmp')), expected.leftFile), '%s: left file differs', where);
%!  assert(isequal(read_bytes(fullfile(folder, 'right.bmp')), expected.rightFile), '%s: right file differs', where);
%!endfunction

%!test
%! for i = 1:numel(rows)
%!   tokens = rows{i};
%!   where = sprintf('row %d {%s}', i, strjoin(tokens, ' '));
%!   expected = batch_run(tokens);
%!
%!   % The methods, one token at a time; a failing action raises and the session goes on.
%!   s = stereopair.Session();
%!   errors = {};
%!   firstFailure = 0;
%!   for k = 1:numel(tokens)
%!     try
%!       apply_token(s, tokens{k});
%!     catch problem
%!       assert(strncmp(problem.identifier, 'stereopair:ActionError:', 23), problem.identifier);
%!       errors{end + 1} = problem.message;
%!       if firstFailure == 0
%!         firstFailure = k;
%!       end
%!     end
%!   end
%!   check_pair(s, expected, [where ' by methods']);
%!   assert(errors, expected.errors);
%!   assert(expected.status, double(~isempty(errors)));
%!
%!   % run(): the same, stopping at the first failing action.
%!   s = stereopair.Session();
%!   if firstFailure == 0
%!     s.run(tokens);
%!   else
%!     expected = batch_run(tokens(1:firstFailure));
%!     try
%!       s.run(tokens);
%!       error('%s: run did not fail', where);
%!     catch problem
%!       assert(strncmp(problem.identifier, 'stereopair:ActionError:', 23), problem.identifier);
%!       assert(problem.message, expected.errors{1});
%!     end
%!   end
%!   check_pair(s, expected, [where ' by run']);
%! end
