// varnok: force-field parameters and GROMACS topologies from one structure.
#include <exception>
#include <iostream>

#include "core/blas_threads.hpp"
#include "core/console.hpp"
#include "core/errors.hpp"
#include "core/hooks.hpp"
#include "core/menu.hpp"
#include "hessian/register.hpp"
#include "nonbonded/register.hpp"
#include "structure/register.hpp"
#include "topology/register.hpp"

// Matches the BLAS thread count to argv, then registers the structure, Hessian, derivation,
// atom-type, charge and topology hooks on the shared hook table before run_program drives the
// program. Any error that escapes ends it with status 1. Standard output is flushed first, so
// console text already written comes before the message sent to stderr; FatalStop writes no
// message of its own.
int main(int argc, char** argv) {
    using namespace varnok;
    match_blas_threads(argv);
    Hooks& h = hooks();
    register_structure(h);
    register_hessian(h);
    register_derivation(h);
    register_atomtypes(h);
    register_charges(h);
    register_topology(h);
    try {
        return run_program(argc, argv);
    } catch (const FatalStop&) {
        std::cout.flush();
        return 1;
    } catch (const InputError& e) {
        std::cout.flush();
        std::cerr << " Error: " << e.what() << '\n';
        return 1;
    } catch (const VarnokError& e) {
        std::cout.flush();
        std::cerr << " Error: " << e.what() << '\n';
        return 1;
    } catch (const std::exception& e) {
        std::cout.flush();
        std::cerr << " Error: " << e.what() << '\n';
        return 1;
    }
}
