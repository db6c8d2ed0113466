function [names, defaults] = table_fields()
% The fields' names and texts at start, in field order, as stereopair-batch
% --help lists them from the core's table.
  [~, usage] = system([shell_quoted(getenv('STEREOPAIR_BATCH')) ' --help']);
  rows = regexp(usage, '\n +\d+  (\S+) +Edit(\d+) +''(\S*)'' ', 'tokens');
  names = cellfun(@(row) row{1}, rows, 'UniformOutput', false);
  defaults = cellfun(@(row) row{3}, rows, 'UniformOutput', false);
  assert(isequal(cellfun(@(row) str2double(row{2}), rows), 1:numel(rows)) && numel(rows) == 14);
end
