// A run-sized array indexed from 1, as atoms, terms and internal coordinates are
// numbered everywhere in the program (typed, printed and written).
#pragma once
#include <cstddef>
#include <vector>

namespace varnok {

template <class T>
class Vec1 {
public:
    Vec1() = default;
    explicit Vec1(int n, const T& v = T()) : v_(static_cast<std::size_t>(n), v) {}

    T& operator[](int i) { return v_[static_cast<std::size_t>(i - 1)]; }
    const T& operator[](int i) const { return v_[static_cast<std::size_t>(i - 1)]; }

    int size() const { return static_cast<int>(v_.size()); }
    bool empty() const { return v_.empty(); }
    void resize(int n, const T& v = T()) { v_.resize(static_cast<std::size_t>(n), v); }
    void assign(int n, const T& v) { v_.assign(static_cast<std::size_t>(n), v); }
    void reserve(int n) { v_.reserve(static_cast<std::size_t>(n)); }
    void push_back(const T& v) { v_.push_back(v); }
    void clear() { v_.clear(); }

    auto begin() { return v_.begin(); }
    auto end() { return v_.end(); }
    auto begin() const { return v_.begin(); }
    auto end() const { return v_.end(); }

    std::vector<T>& raw() { return v_; }
    const std::vector<T>& raw() const { return v_; }

private:
    std::vector<T> v_;
};

}  // namespace varnok
