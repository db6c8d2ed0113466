#include "painters.h"
#include "rounding.h"

namespace stereopair {

StereogramFields ReadStereogramFields(const FieldSource& fields) {
    for (Field validatedOnly : {Field::Edit2, Field::Edit3, Field::Edit7, Field::Edit8, Field::Edit1, Field::Edit9,
                                Field::Edit12})
        ReadIntegerField(fields, validatedOnly);
    const std::int32_t disparity = ReadIntegerField(fields, Field::Edit13);
    const auto halfDisparity = static_cast<std::int32_t>(RoundHalfEven(disparity, 2));
    const std::int32_t dotSize = ReadIntegerField(fields, Field::Edit14);
    return {halfDisparity, dotSize};
}

}  // namespace stereopair
