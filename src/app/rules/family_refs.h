#pragma once
// The window's family list by reference: each record is held once, where it lives (the
// installed fonts' catalog, the library's, the toolkit-only stubs), and the merged list in
// display order points at it. Reads like a vector of records.

#include <cstddef>
#include <iterator>
#include <vector>

#include "catalog/records.h"

namespace quirelle::rules {

class FamilyRefs {
public:
    using Ref = const catalog::FamilyRecord*;

    class iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = catalog::FamilyRecord;
        using difference_type = std::ptrdiff_t;
        using pointer = const catalog::FamilyRecord*;
        using reference = const catalog::FamilyRecord&;

        iterator() = default;
        explicit iterator(const Ref* at) : at_(at) {}
        reference operator*() const { return **at_; }
        pointer operator->() const { return *at_; }
        reference operator[](difference_type n) const { return *at_[n]; }
        iterator& operator++() { ++at_; return *this; }
        iterator operator++(int) { iterator old = *this; ++at_; return old; }
        iterator& operator--() { --at_; return *this; }
        iterator operator--(int) { iterator old = *this; --at_; return old; }
        iterator& operator+=(difference_type n) { at_ += n; return *this; }
        iterator& operator-=(difference_type n) { at_ -= n; return *this; }
        friend iterator operator+(iterator i, difference_type n) { return i += n; }
        friend iterator operator+(difference_type n, iterator i) { return i += n; }
        friend iterator operator-(iterator i, difference_type n) { return i -= n; }
        friend difference_type operator-(iterator a, iterator b) { return a.at_ - b.at_; }
        friend bool operator==(iterator a, iterator b) { return a.at_ == b.at_; }
        friend auto operator<=>(iterator a, iterator b) { return a.at_ <=> b.at_; }

    private:
        const Ref* at_ = nullptr;
    };
    using const_iterator = iterator;

    FamilyRefs() = default;
    explicit FamilyRefs(std::vector<Ref> refs) : refs_(std::move(refs)) {}
    // Every record of `families`, in order: for callers that own a plain vector (tests, tools).
    FamilyRefs(const std::vector<catalog::FamilyRecord>& families) {  // NOLINT: implicit on purpose
        refs_.reserve(families.size());
        for (const auto& f : families) refs_.push_back(&f);
    }

    std::size_t size() const { return refs_.size(); }
    bool empty() const { return refs_.empty(); }
    const catalog::FamilyRecord& operator[](std::size_t i) const { return *refs_[i]; }
    Ref ref(std::size_t i) const { return refs_[i]; }
    const std::vector<Ref>& refs() const { return refs_; }
    iterator begin() const { return iterator(refs_.data()); }
    iterator end() const { return iterator(refs_.data() + refs_.size()); }
    // Identifies this list (not its records) for what was computed from it.
    const void* identity() const { return refs_.data(); }

private:
    std::vector<Ref> refs_;
};

}  // namespace quirelle::rules
