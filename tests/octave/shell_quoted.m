function quoted = shell_quoted(text)
% TEXT as one word for /bin/sh, whatever it holds.
  quoted = ['''' strrep(text, '''', '''\''''') ''''];
end
