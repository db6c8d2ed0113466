function apply_token(s, token)
% Does what the batch token does, through the session's own methods: the
% methods are checked against the batch tool by replaying a table of tokens
% both ways. A field named EditN is set by its number N, and image-size by
% a number.
  key = strtok(token, '=');
  value = token(numel(key) + 2:end);
  if strcmp(token, 'draw-julesz')
    s.drawJulesz();
  elseif strcmp(token, 'draw-sparse')
    s.drawSparse();
  elseif strcmp(token, 'draw-occluder')
    s.drawOccluder();
  elseif strcmp(token, 'draw-all')
    s.drawAll();
  elseif strcmp(key, 'type')
    s.selectType(str2double(value));
  elseif strcmp(key, 'occluder')
    s.selectOccluder(str2double(value));
  elseif strcmp(key, 'state')
    s.randomState = str2double(value);
  elseif strcmp(key, 'save-left')
    s.saveLeft(value);
  elseif strcmp(key, 'save-right')
    s.saveRight(value);
  elseif strcmp(key, 'image-size')
    s.setOption(key, str2double(value));
  elseif isfield(s.options, strrep(key, '-', '_'))
    s.setOption(key, value);
  elseif strncmp(key, 'Edit', 4)
    s.setField(str2double(key(5:end)), value);
  else
    s.setField(key, value);
  end
end
