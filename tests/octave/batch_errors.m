function errors = batch_errors(tokens)
% The error lines stereopair-batch prints for TOKENS.
  errors = batch_run(tokens).errors;
end
