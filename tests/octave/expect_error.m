function problem = expect_error(action, identifier, message, where)
% Runs ACTION, which must raise an error with IDENTIFIER and MESSAGE (the
% whole text, or a regular expression when it starts with ^).
  try
    action();
  catch problem
    assert(strcmp(problem.identifier, identifier), '%s: identifier %s', where, problem.identifier);
    if strncmp(message, '^', 1)
      assert(~isempty(regexp(problem.message, message, 'once')), '%s: message "%s"', where, problem.message);
    else
      assert(strcmp(problem.message, message), '%s: message "%s"', where, problem.message);
    end
    return;
  end
  error('%s: no error raised', where);
end
