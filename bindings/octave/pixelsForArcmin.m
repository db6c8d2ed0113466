function pixels = pixelsForArcmin(varargin)
% stereopair.pixelsForArcmin  A disparity in arcmin as whole pixels of a display.
%   pixels = stereopair.pixelsForArcmin(arcmin, distanceMm, pitchMm)
%   pixels = stereopair.pixelsForArcmin(arcmin, distanceMm, pitchMm, 'whole', false)
%
%   For a display seen from distanceMm millimetres whose pixels are pitchMm
%   millimetres wide: 2 * distanceMm * tan(arcmin / 120 degrees) / pitchMm,
%   rounded to the nearest whole number, halves away from zero, as a double.
%   stereopair.arcminForPixels gives the arcmin those pixels show. With
%   'whole', false the same number unrounded, as rds-disparity takes it:
%   the rounded form gives 0, without a warning, for a request under half
%   a pixel.
%
%     px = stereopair.pixelsForArcmin(4, 570, 0.27);   % 4 arcmin at 57 cm
%     s.setOption('disparity-split', 'exact');         % every whole pixel
%     s.setField('disparity', px);
%     shown = stereopair.arcminForPixels(px, 570, 0.27);
%
%   Each argument is one real number. A distance or pitch that is not
%   positive and finite, or arcmin that is not finite or not strictly
%   between -10800 and 10800, raises 'stereopair:invalidArgument'.
  if numel(varargin) == 5 && ischar(varargin{4}) && strcmp(varargin{4}, 'whole')
    varargin = [varargin(1:3), varargin(5)];
  elseif numel(varargin) > 3
    error('stereopair:invalidArgument', ...
          'pixelsForArcmin takes arcmin, a viewing distance and a pixel pitch, then optionally ''whole'', false');
  end
  [err, pixels] = stereopair.gateway('pixelsForArcmin', varargin{:});
  if ~isempty(err), error(err); end
end
