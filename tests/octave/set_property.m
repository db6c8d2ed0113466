function set_property(object, name, value)
% object.(name) = value, as a call, for a table of calls that must fail.
  object.(name) = value;
end
