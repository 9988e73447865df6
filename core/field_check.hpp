// Numbers of the loaded structure in the fixed-width fields of an output file.
// A number its field cannot hold (number_fault: asterisks, not finite, or, with
// blank_before, no blank left in front of it where a reader splits the line at
// blanks) stops the write with an OutputError before the file is put in place.
#pragma once
#include <string>
#include <string_view>

#include "core/data_number.hpp"

namespace varnok {

// "atom 3 (C)": atom i with its element, as messages name atoms.
std::string atom_label(int i);

// Throws OutputError "Unable to write file <file>: the <what>, <shown><unit>,
// does not fit its field" (or "... is not a finite number").
[[noreturn]] void field_stop(const std::string& file, const std::string& what, double shown, std::string_view unit);

// Does value fit field (a format such as "(f8.3)")? When not, field_stop with
// what() ("charge of atom 3 (C)"); shown is the value as the program shows it
// elsewhere, in unit (" Angstrom", or empty).
template <class What>
void check_field(const std::string& file, double shown, std::string_view unit, double value, std::string_view field,
                 bool blank_before, const What& what) {
    if (!number_fault(shown, value, field, blank_before).empty()) field_stop(file, what(), shown, unit);
}

// Coordinate k (0 x, 1 y, 2 z) of atom i, written in field after scaling from
// Bohr by scale; named in Angstrom.
void check_coordinate(const std::string& file, int i, int k, std::string_view field, double scale, bool blank_before);
// Component k of cell vector n (1..3), likewise.
void check_cell_component(const std::string& file, int n, int k, std::string_view field, double scale,
                          bool blank_before);

}  // namespace varnok
