function pixels = pixelsForArcmin(varargin)
% stereopair.pixelsForArcmin  A disparity in arcmin as whole pixels of a display.
%   pixels = stereopair.pixelsForArcmin(arcmin, distanceMm, pitchMm)
%
%   For a display seen from distanceMm millimetres whose pixels are pitchMm
%   millimetres wide: 2 * distanceMm * tan(arcmin / 120 degrees) / pitchMm,
%   rounded to the nearest whole number, halves away from zero, as a double.
%   stereopair.arcminForPixels gives the arcmin those pixels show.
%
%     px = stereopair.pixelsForArcmin(4, 570, 0.27);   % 4 arcmin at 57 cm
%     s.setOption('disparity-split', 'exact');         % every whole pixel
%     s.setField('disparity', px);
%     shown = stereopair.arcminForPixels(px, 570, 0.27);
%
%   Each argument is one real number. A distance or pitch that is not
%   positive and finite, or arcmin that is not finite or not strictly
%   between -10800 and 10800, raises 'stereopair:invalidArgument'.
  [err, pixels] = stereopair.gateway('pixelsForArcmin', varargin{:});
  if ~isempty(err), error(err); end
end
