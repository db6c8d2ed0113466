#pragma once

#include "rds.h"

namespace stereopair::rds {

// PaintRds one dot, one word and one pixel at a time, the way the painter
// was first written: the reference that its fast paths must match byte for
// byte (tests/stimulus/rds_painter_test.cpp). Not for painting.
void PaintRdsPlain(const RdsParams& params, StimulusPair& images, RdsTruth& truth);

}  // namespace stereopair::rds
