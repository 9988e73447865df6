// GAFF and AMBER atom types from the outside AmberTools atomtype program.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnok {

enum class TypeDefs { GAFF, AMBER };

// The command line that types the structure file (path in double quotes, with
// the characters the shell would expand there escaped).
std::string atomtype_command(std::string_view path, TypeDefs defs);

// Reads the types of n atoms from a MOL.ac file: per atom, the first item of
// columns 67 to 146 when accepted (GAFF: not starting with an upper-case
// letter; AMBER: not holding "DU"; never a blank text), otherwise an empty
// text. Returns false when the file holds fewer than n + 2 lines.
bool read_mol_ac(const std::string& path, int n, TypeDefs defs, std::vector<std::string>& types);

// Runs the program on the .mol2 structure and gives the accepted types to the
// atoms. Returns the number of atoms typed, or nothing when the run was
// refused or failed (its message written and ENTER taken); the types are then
// unchanged.
std::optional<int> outside_typing(TypeDefs defs);

}  // namespace varnok
