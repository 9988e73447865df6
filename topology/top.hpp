// The main topology (.top), the header line of every topology file and the
// molecule name.
#pragma once
#include <string>

#include "core/output/out_text.hpp"

namespace varnok {

// "; Created by Varnok (...) <version> on YYYY-MM-DD", today's local date.
std::string header_line();
// The molecule name: the stem of the structure file, blanks turned into "_",
// "MOL" when the stem is empty (grompp reads the name as one word).
std::string molecule_name();
// Names the first item of a line, the molecule name, for messages.
FieldName molecule_name_first(std::size_t item);
// Prints a note when molecule_name() differs from the stem.
void note_molecule_name();
// Path of the .itp as the .top's include line must name it: relative to the
// folder of the .top (the bare name when both share a folder). OutputError when
// that path holds a double quote.
std::string include_path(const std::string& toppath, const std::string& itppath);
// Writes the .top into out.
void outtop(OutText& out);

}  // namespace varnok
