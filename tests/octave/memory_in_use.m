function bytes = memory_in_use()
% This process's resident memory, in bytes.
  status = fileread('/proc/self/status');
  bytes = 1024 * str2double(regexp(status, 'VmRSS:\s*(\d+) kB', 'tokens', 'once'){1});
end
