// Export and import of all atom types: one type per line, in atom order, each
// written as its 10-character field.
#pragma once

namespace varnok {

// Asks for the path (ENTER: atomtype.txt, "q": return) and writes the types.
void export_atomtypes();

// Asks for an existing file (ENTER: atomtype.txt, "q": return) and reads the
// types of all atoms. False after "q" or when the file ends early or holds a
// blank type (message and ENTER taken; the atoms read before keep their new
// types).
bool import_atomtypes();

}  // namespace varnok
