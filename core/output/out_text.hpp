// The text of one output file, built in memory a line at a time before any
// file changes. Each line call checks every field it is given: a number must
// be finite, fit its field and keep its exponent letter; in a line read split
// at blanks, a number must not start right after a non-blank, and a name
// (word()) must not be empty, hold a blank or a character at which a reader
// of GROMACS files stops, begin its line with "#" or "[", or touch its
// neighbours. A field that fails stops the write with an OutputError naming
// the file, and, where the line's label names the field, the atom or term it
// belongs to (of two fields that touch, both, or the one that fills its
// width). A text for the console (no file) takes every line as it stands.
//
// The text is held in pieces, each given its room once, so a big text holds
// no growth slack; the commit writes the pieces as they are.
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/format.hpp"

namespace varnok {

// What a field holds, for messages: "x coordinate of atom 3 (H)", shown
// as the program shows it elsewhere (1e+30) in unit (" Angstrom").
struct FieldName {
    std::string what;   // empty: the field is named by its line
    double shown = 0;
    std::string unit;
};

// Names the item at a place (from 0) among a line's items; called only when
// that item's field fails.
using Label = std::function<FieldName(std::size_t item)>;

class OutText {
public:
    // A text for the console.
    OutText() = default;
    // The text of file, named in messages as given.
    explicit OutText(std::string file) : file_(std::move(file)), checked_(true) {}

    // A line that its reader splits at blanks; the line end is added.
    void line(const Formatted& f, const Label& label = {});
    // A line that its reader reads by columns: fields may touch.
    void columns(const Formatted& f, const Label& label = {});
    // Text without fields (headings, comments, blank lines), as it stands.
    void text(std::string_view t) { put(t); }
    void text(const Formatted&) = delete;   // its fields are checked by line() or columns()

    // The whole text, joined: for the console and tests.
    std::string str() const;
    // The text in order, piece by piece.
    const std::vector<std::string>& pieces() const { return pieces_; }
    std::size_t size() const { return size_; }
    const std::string& file() const { return file_; }

private:
    std::string file_;
    bool checked_ = false;
    std::vector<std::string> pieces_;
    std::size_t size_ = 0;

    void add(const Formatted& f, const Label& label, bool split);
    void put(std::string_view t) {
        if (!pieces_.empty() && pieces_.back().capacity() - pieces_.back().size() >= t.size()) {
            pieces_.back() += t;
            size_ += t.size();
        } else {
            put_in_new_piece(t);
        }
    }
    void put_in_new_piece(std::string_view t);
};

// The first field of f that a file cannot take, in a line read split at
// blanks (split) or by columns; null when there is none. The one rule of
// every field written, which the data-file checks ask too.
const FieldFault* refused_field(const Formatted& f, bool split);

// "atom 3 (C)": atom i with its element, as messages name atoms.
std::string atom_label(int i);

// The names of fields of atom i: its coordinate k (0 x, 1 y, 2 z) shown in
// Angstrom, its charge, its name.
FieldName coordinate_of(int i, int k);
FieldName charge_of(int i);
FieldName name_of(int i);
FieldName atom_type_of(int i);
// Component k of cell vector n (1..3), shown in Angstrom.
FieldName cell_component(int n, int k);

}  // namespace varnok
