// The work that later subsystems do for the start-up and the menus. Each
// subsystem fills its slots at start-up (main.cpp); an empty slot means the
// choice has nothing to do yet and the menu is shown again.
#pragma once
#include <functional>
#include <string>

namespace varnok {

class OutText;

struct Hooks {
    // Structure input and perception
    std::function<void()> setbondcrit;
    std::function<void()> readmol2;
    std::function<void(int ipqr)> readpdb_pqr;
    std::function<void()> genconnmat;
    std::function<void()> genneighlist;
    std::function<void()> genall_ang_dih;
    std::function<void()> outgro;
    std::function<void()> outgjf;

    // Hessian and derivation
    std::function<void()> loadhess;
    std::function<void()> formhessric;
    std::function<void()> formb;
    std::function<void()> genparm_inter;
    std::function<void(OutText&)> genparm_all;
    std::function<void()> outhess;
    std::function<void()> outhessric;
    std::function<void()> outbmat;
    std::function<void(OutText&)> outric;

    // Atom types and charges
    std::function<void()> assign_atomtype_lj;
    std::function<void()> assign_atomcharge;
    std::function<void(const std::string& path)> loadchg;

    // Topology request, itype 1 (.top and .itp) or 2 (.rtp)
    std::function<void(int itype)> topology_request;
};

Hooks& hooks();

// Calls the hook when it is set.
template <class F, class... A>
void call_hook(const F& f, A&&... args) {
    if (f) f(std::forward<A>(args)...);
}

}  // namespace varnok
