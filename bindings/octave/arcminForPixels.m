function arcmin = arcminForPixels(varargin)
% stereopair.arcminForPixels  The disparity in arcmin that whole pixels of a display show.
%   arcmin = stereopair.arcminForPixels(pixels, distanceMm, pitchMm)
%
%   For a display seen from distanceMm millimetres whose pixels are pitchMm
%   millimetres wide: 120 degrees * atan(pixels * pitchMm / (2 * distanceMm))
%   in arcmin, unrounded. It is the inverse of stereopair.pixelsForArcmin:
%   what a trial that asked for a disparity in arcmin actually shows once
%   that is rounded to pixels.
%
%   pixels is one whole number; distanceMm and pitchMm one real number
%   each, positive and finite, else 'stereopair:invalidArgument' is raised.
  [err, arcmin] = stereopair.gateway('arcminForPixels', varargin{:});
  if ~isempty(err), error(err); end
end
