// The charge menu of main-menu choice 7.
#pragma once

namespace varnok {

// Runs the menu until the user chooses 0.
void assign_atomcharge();

// Option 9: charges typed for atoms chosen by index list or element, until "q".
void manual_charges();

}  // namespace varnok
