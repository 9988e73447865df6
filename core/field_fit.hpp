// Whether a value prints plainly in a one-descriptor output field, decided from
// the field's width and decimals and bounds on the value, without formatting.
#pragma once
#include <string_view>

namespace varnok {

// True when fmt(field, value) surely has no asterisks, keeps its exponent
// letter in an E field and, with blank_before, starts with a blank. False when
// it does not, when the value lies so near a bound that only its rounding
// decides, or when the field is not one of "(iW)", "(fW.D)" and "(eW.D)", the
// last with an optional scale factor ("(1p,e14.6)"); the caller formats then.
bool surely_fits(double value, std::string_view field, bool blank_before);

}  // namespace varnok
