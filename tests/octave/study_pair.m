function pair = study_pair(data, t)
% The pair of trial t of a study's saved data, painted again by a session
% from what the data hold.
  s = stereopair.Session();
  s.setOption('image-size', data.imageSize);
  for k = 1:rows(data.rds)
    s.setOption(data.rds{k, :});
  end
  s.setOption('rds-frame', t.frame);
  s.setOption('rds-disparity', t.rdsDisparity);
  s.drawRds();
  pair = {s.left, s.right};
end
