#pragma once

// The module's docstrings. Each method's starts with its signature, in the
// form inspect and help() read; the session's and run's list the core's own
// tables, so they cannot drift from what the session takes.

#include <string>

namespace stereopair::python {

extern const char* const kModuleDoc;
extern const char* const kActionErrorDoc;
extern const char* const kFieldDoc;
extern const char* const kSetFieldDoc;
extern const char* const kSetFieldsDoc;
extern const char* const kSelectTypeDoc;
extern const char* const kSelectOccluderDoc;
extern const char* const kDrawJuleszDoc;
extern const char* const kDrawSparseDoc;
extern const char* const kDrawOccluderDoc;
extern const char* const kDrawAllDoc;
extern const char* const kDrawRdsDoc;
extern const char* const kLuminanceLeftDoc;
extern const char* const kLuminanceRightDoc;
extern const char* const kDisparityLeftDoc;
extern const char* const kDisparityRightDoc;
extern const char* const kSaveLeftDoc;
extern const char* const kSaveRightDoc;
extern const char* const kFieldsDoc;
extern const char* const kStimulusTypeDoc;
extern const char* const kOccluderShapeDoc;
extern const char* const kOptionDoc;
extern const char* const kSetOptionDoc;
extern const char* const kSetOptionsDoc;
extern const char* const kOptionsDoc;
extern const char* const kPixelsForArcminDoc;
extern const char* const kArcminForPixelsDoc;
extern const char* const kRandomStateDoc;
extern const char* const kLeftDoc;
extern const char* const kRightDoc;
extern const char* const kPairDoc;
extern const char* const kInitDoc;
extern const char* const kSaveStateDoc;
extern const char* const kLoadStateDoc;
extern const char* const kReduceDoc;
extern const char* const kSetStateDoc;

std::string SessionDoc();
std::string RunDoc();

}  // namespace stereopair::python
