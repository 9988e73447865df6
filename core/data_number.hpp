// Checks of the numbers that data files give. A number that is not finite, one
// that its unit conversion makes not finite, or one whose output field cannot
// hold the converted value in a form GROMACS reads, is an input error naming
// the file and line.
#pragma once
#include <string>
#include <string_view>

namespace varnok {

// What is wrong with a number read from a data file (read) and its value after
// the unit conversion (value), or an empty text when nothing is. The value must
// print in the output field, a format of one edit descriptor such as "(f10.5)",
// "(1p,e14.6)" or "(i3)": without asterisks and, in an E or D field, with its
// exponent letter (a three-digit exponent drops it). A field that follows
// another number directly (blank_before) must also keep a blank in front.
std::string number_fault(double read, double value, std::string_view field, bool blank_before = false);

// Returns value, or throws InputError "<fault> in <what> (<where>)" when
// number_fault finds a fault.
double checked_number(double read, double value, std::string_view field, bool blank_before,
                      const std::string& what, const std::string& where);

// Returns v, or throws InputError "a number that is not finite (NaN) in
// <what> (<where>)": for numbers whose field is looked at only when a file is
// written (coordinates and charges of structure files).
double finite_number(double v, const std::string& what, const std::string& where);
// Returns value, read after its unit conversion, or throws as above; a read
// number that is finite but whose value is not gives "a number that is not
// finite after its unit conversion (1e+308) in <what> (<where>)".
double finite_number(double read, double value, const std::string& what, const std::string& where);
// finite_number for coordinate k (0 x, 1 y, 2 z) of a position: what is
// "the x coordinate" + of.
double finite_coordinate(double read, double value, int k, const std::string& of, const std::string& where);

}  // namespace varnok
