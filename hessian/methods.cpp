// Bond, angle, dihedral and improper force constants by the chosen method.
#include "hessian/methods.hpp"

#include <cmath>
#include <string>
#include <vector>

#include "core/console.hpp"
#include "core/format.hpp"
#include "core/state.hpp"
#include "hessian/bmatrix.hpp"
#include "hessian/linalg.hpp"

namespace varnok {

namespace {

// Any term with a pair of atoms closer than this gets k = 0 from coincide; sharefac also skips
// such neighbours.
constexpr double zerolen = 1e-6;   // Bohr: closer atoms are taken as one place

// Maps the atom count to the kind named in messages; every count other than 2 or 3, four included,
// is reported as a dihedral, so drih and itlh never name an improper.
const char* kindname(int natm) {
    switch (natm) {
        case 2: return "bond";
        case 3: return "angle";
        default: return "dihedral";
    }
}

// Builds the format for an ERROR line. For head "bond" and natm 2 it prints the head, then two i6
// fields for the atom indices, then tail.
std::string term_spec(const std::string& head, int natm, const std::string& tail) {
    return "(/,\" ERROR: Unable to obtain k for " + head + "\"," + std::to_string(natm) + "i6,\" " + tail + "\")";
}

// Prints the ERROR line for a term whose pair (p, q) of atoms coincides.
bool coincide(const char* kind, const std::vector<int>& at, int p, int q) {
    // Returns false, printing nothing, when p and q are at least zerolen apart; callers compute k
    // only on false and otherwise leave it at 0.
    if (atomdist(p, q) >= zerolen) return false;
    // Every atom of the term is printed, not only the coinciding pair.
    std::vector<FmtArg> args(at.begin(), at.end());
    out() << fmt_list(term_spec(kind, static_cast<int>(at.size()),
                                "since two of its atoms are at the same place! k is set to 0"),
                      args)
          << '\n';
    return true;
}

// True at or below 0.1 and at or above 179.9 degrees; a NaN angle also counts as straight, because
// both comparisons fail.
bool straight(double deg) { return !(deg > 0.1 && deg < 179.9); }

// DRIH: diagonal element of hessric for the term, or 0 with the message.
double drih(const std::vector<int>& at) {
    const State& s = st();
    const int n = static_cast<int>(at.size());
    int found = 0;
    // Searches the redundant internal coordinates for one with the same atom count and the same
    // atoms in forward or reversed order; the loop stops at the first match. Bond {5,2} matches a
    // coordinate {2,5}, and angle 1-2-3 matches 3-2-1 but not 2-1-3.
    for (int m = 1; m <= s.nric() && found == 0; ++m) {
        if (s.ricnatm[m] != n) continue;
        const auto& r = s.ricatm[m];
        bool fwd = true, rev = true;
        for (int p = 0; p < n; ++p) {
            fwd = fwd && r[static_cast<std::size_t>(p)] == at[static_cast<std::size_t>(p)];
            rev = rev && r[static_cast<std::size_t>(p)] == at[static_cast<std::size_t>(n - 1 - p)];
        }
        if (fwd || rev) found = m;
    }
    std::vector<FmtArg> args(at.begin(), at.end());
    if (found == 0) {
        out() << fmt_list(term_spec(kindname(n), n,
                                    "since it is not one of current redundant internal coordinates!"),
                          args)
              << '\n';
        return 0.0;
    }
    // hessric must be at least found x found; a smaller or empty matrix means it has not been
    // formed for this coordinate list.
    if (s.hessric.rows() < found || s.hessric.cols() < found) {
        out() << fmt_list(term_spec(kindname(n), n,
                                    "since the Hessian in redundant internal coordinates has not been formed!"),
                          args)
              << '\n';
        return 0.0;
    }
    // Takes the diagonal element with 1-based indices, in the units hessric holds.
    return s.hessric(found, found);
}

// ITLH: p^T L p with p the pseudo-inverse of the term's B row over its atoms.
double itlh(const std::vector<int>& at) {
    const int m = static_cast<int>(at.size());
    // Unused atom slots are passed as 0, so l is 3m x 3m for m = 2, 3 or 4 atoms.
    const Matrix l = genlochess(at[0], at[1], m > 2 ? at[2] : 0, m > 3 ? at[3] : 0);
    Matrix b(1, 3 * m);
    // Row b holds the derivative of the bond, angle or dihedral with respect to each atom's x, y,
    // z; the p-th atom fills columns 3p+1 to 3p+3.
    for (int p = 0; p < m; ++p) {
        const int atm = at[static_cast<std::size_t>(p)];
        Vec3 d{};
        if (m == 2) d = bmat_bond(at[0], at[1], atm);
        else if (m == 3) d = bmat_ang(at[0], at[1], at[2], atm);
        else d = bmat_dih(at[0], at[1], at[2], at[3], atm);
        for (int t = 0; t < 3; ++t) b(1, 3 * p + t + 1) = d[static_cast<std::size_t>(t)];
    }
    // A non-finite derivative, for example from a degenerate geometry, would make k non-finite, so
    // the term is given 0 instead.
    for (int q = 1; q <= 3 * m; ++q) {
        if (!std::isfinite(b(1, q))) {
            std::vector<FmtArg> args(at.begin(), at.end());
            out() << fmt_list(term_spec(kindname(m), m, "since its B-matrix row is not finite! k is set to 0"), args)
                  << '\n';
            return 0.0;
        }
    }
    for (int q = 1; q <= 3 * m; ++q)
        for (int p = 1; p <= 3 * m; ++p)
            if (!std::isfinite(l(p, q))) {
                std::vector<FmtArg> args(at.begin(), at.end());
                out() << fmt_list("(\" Warning: The local Hessian of term\"," + std::to_string(m) +
                                      "i6,\" is not finite! k is set to 0\")",
                                  args)
                      << '\n';
                return 0.0;
            }
    // The pseudo-inverse of the 1 x 3m row is a 3m x 1 column; a nonzero return from pseudoinverse
    // is taken as failure.
    Matrix pinv(3 * m, 1);
    if (pseudoinverse(b, pinv) != 0) {
        say(" Warning: Singular value decomposition (SVD) is failed!");
        say(" Warning: The force constant of this term is set to 0");
        return 0.0;
    }
    // Computes k = p^T L p. For a nonzero row b the pseudo-inverse is b^T/|b|^2, so k = b L b^T /
    // |b|^4.
    double k = 0.0;
    for (int q = 1; q <= 3 * m; ++q) {
        double lp = 0.0;
        for (int p = 1; p <= 3 * m; ++p) lp += l(q, p) * pinv(p, 1);
        k += pinv(q, 1) * lp;
    }
    return k;
}

// Mean square cosine between pa (in-plane direction at end e of angle e-b-o)
// and those of the other listed angles at centre b that share the bond e-b.
double sharefac(int e, int b, int o, const Vec3& pe) {
    const State& s = st();
    double sum = 0.0;
    int cnt = 0;
    // Only angles whose middle atom (g[1]) is the centre b are considered.
    for (int n = 1; n <= s.nangle(); ++n) {
        const auto& g = s.angle[n];
        if (g[1] != b) continue;
        int t = 0;
        // t is the far end of another angle that shares the bond e-b, whichever end of that angle
        // e is.
        if (g[0] == e) t = g[2];
        else if (g[2] == e) t = g[0];
        else continue;
        if (t == o || t == e || t == b) continue;   // the term itself, or no angle
        if (atomdist(t, b) < zerolen) continue;
        Vec3 p1{}, p2{};
        // Here p1 is the in-plane direction at e for angle e-b-t, and its cosine with pe is
        // squared.
        getpapc(e, b, t, p1, p2);
        const double c = dot(pe, p1);
        sum += c * c;
        ++cnt;
    }
    // For two sharing angles with cosines 0.5 and 1 the result is (0.25 + 1)/2 = 0.625; it is 0
    // when no other angle shares the bond.
    return cnt > 0 ? sum / cnt : 0.0;
}

}  // namespace

// Methods 1 to 3 project the (i, j) Hessian block onto the bond vector, 4 reads hessric and 5 uses
// ITLH; any other method leaves k at 0.
double calcbondparm(int i, int j) {
    const int m = st().k_method;
    double k = 0.0;
    if (m == 4) {
        k = drih({i, j});
    } else if (m >= 1 && m <= 3) {
        if (!coincide("bond", {i, j}, i, j)) prjhess_frc(i, j, getbondvec(i, j), k);
    } else if (m == 5) {
        if (!coincide("bond", {i, j}, i, j)) k = itlh({i, j});
    }
    return k * st().bkfac;
}

double calcangleparm(int a, int b, int c) {
    const int m = st().k_method;
    double k = 0.0;
    const std::vector<int> at{a, b, c};
    if (m == 4) {
        k = drih(at);
    } else if (m >= 1 && m <= 3) {
        if (!coincide("angle", at, a, b) && !coincide("angle", at, c, b)) {
            Vec3 pa{}, pc{};
            getpapc(a, b, c, pa, pc);
            double ka = 0.0, kc = 0.0;
            prjhess_frc(a, b, pa, ka);
            prjhess_frc(c, b, pc, kc);
            // A displacement r*dtheta converts each stretch constant in Hartree/Bohr^2 into a
            // bending constant in Hartree/rad^2, giving va and vc.
            const double rab = atomdist(a, b), rcb = atomdist(c, b);
            const double va = rab * rab * ka, vc = rcb * rcb * kc;
            double fa = 0.0, fc = 0.0;
            // Method 1 uses no sharing factor; methods 2 and 3 stiffen each side's compliance by 1
            // + the mean square cosine from sharefac.
            if (m != 1) {
                fa = sharefac(a, b, c, pa);
                fc = sharefac(c, b, a, pc);
            }
            // The two sides act as springs in series. With va = vc = 0.4 and no sharing, k =
            // 1/(2.5 + 2.5) = 0.2; with fa = 0.5, k = 1/(3.75 + 2.5) = 0.16.
            k = 1.0 / ((1.0 + fa) / va + (1.0 + fc) / vc);
        }
    } else if (m == 5) {
        if (!coincide("angle", at, a, b) && !coincide("angle", at, c, b)) k = itlh(at);
    }
    return k * st().akfac;
}

double calcdihparm(int a, int b, int c, int d) {
    const int m = st().k_method;
    double k = 0.0;
    const std::vector<int> at{a, b, c, d};
    // Checks the pairs a-b, b-c and c-d in that order and stops at the first coinciding pair, so
    // only one message is printed.
    auto degenerate = [&]() {
        return coincide("dihedral", at, a, b) || coincide("dihedral", at, c, b) || coincide("dihedral", at, d, c);
    };
    if (m == 4) {
        k = drih(at);
    } else if (m >= 1 && m <= 3) {
        if (!degenerate()) {
            const Vec3 u1 = getunitvec(getbondvec(a, b));
            const Vec3 u2 = getunitvec(getbondvec(c, b));
            const Vec3 u3 = getunitvec(getbondvec(d, c));
            const Vec3 mu2 = -1.0 * u2;
            // na is normal to the plane a-b-c and nd to the plane b-c-d; sa and sd have squared
            // lengths sin^2 of the bond angles at b and at c.
            const Vec3 na = crossprod(u2, u1);
            const Vec3 nd = crossprod(u3, mu2);
            const Vec3 sa = crossprod(u1, mu2);
            const Vec3 sd = crossprod(mu2, -1.0 * u3);
            const double rab = atomdist(a, b), rcd = atomdist(c, d);
            double ka = 0.0, kd = 0.0;
            // Projects onto the plane normals, which are the directions in which a and d move when
            // the torsion turns.
            prjhess_frc(a, b, na, ka);
            prjhess_frc(d, c, nd, kd);
            // The lever arm of each end is r*sin(theta), so its square turns Hartree/Bohr^2 into
            // Hartree/rad^2.
            ka *= dot(sa, sa) * rab * rab;
            kd *= dot(sd, sd) * rcd * rcd;
            // Series combination of the two ends: ka = kd = 0.02 gives k = 0.01.
            k = 1.0 / (1.0 / ka + 1.0 / kd);
        }
    } else if (m == 5) {
        if (!degenerate()) {
            // Only ITLH refuses a torsion that has a straight angle at b or at c; methods 1 to 3
            // go ahead.
            if (straight(atomang(a, b, c)) || straight(atomang(b, c, d))) {
                std::vector<FmtArg> args(at.begin(), at.end());
                out() << fmt_list(term_spec("dihedral", 4, "since one of its angles is straight! k is set to 0"), args)
                      << '\n';
            } else {
                k = itlh(at);
            }
        }
    }
    return k * st().dkfac;
}

double calcimpparm(int a, int b, int c, int d) {
    double k = 0.0;
    const int m = st().k_method;
    // Only methods 1 to 3 give impropers a constant; methods 4 and 5 give 0, and the distance from
    // a to b-c-d is not checked.
    if (m >= 1 && m <= 3) {
        const std::vector<int> at{a, b, c, d};
        if (!coincide("improper", at, b, c) && !coincide("improper", at, c, d)) {
            // n is the unit normal of the plane b-c-d; k sums the stiffness of a against b, c and
            // d along that normal.
            const Vec3 n = getunitvec(crossprod(getbondvec(b, c), getbondvec(c, d)));
            double k1 = 0.0, k2 = 0.0, k3 = 0.0;
            prjhess_frc(a, b, n, k1);
            prjhess_frc(a, c, n, k2);
            prjhess_frc(a, d, n, k3);
            k = k1 + k2 + k3;
        }
    }
    return k * st().ikfac;
}

}  // namespace varnok
