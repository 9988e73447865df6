// Start-up road and the main menu loop.
#pragma once

namespace varnok {

// The whole run from start-up to choice 0. Returns the exit status (1 when an
// output file could not be written); input errors and fatal stops propagate
// to main.
int run_program(int argc, char** argv);

// Start-up steps up to the main menu.
void startup(int argc, char** argv);
// The main menu loop; returns at choice 0.
void main_menu();

}  // namespace varnok

namespace varnok {
// Loads the Hessian on first use and, for DRIH, rebuilds the Hessian in
// redundant internal coordinates.
void hessian_step();
}  // namespace varnok
