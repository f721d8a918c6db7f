#pragma once
// Failures of the generation routines and their scratch memory.
//
// The routines below the driver do not show messages themselves: a failure fills a Fault with the
// caption and text of its message box, and the caller shows it. That keeps them usable from worker
// threads and lets the driver show every message in enumeration order.
#include <atomic>
#include <cstddef>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace kalvira {

struct Fault {
    std::string caption;
    std::string text;
    bool empty() const { return text.empty(); }
};

inline void setFault(Fault* fault, const char* caption, std::string text) {
    if (fault) {
        fault->caption = caption;
        fault->text = std::move(text);
    }
}

namespace scratch {

// Test hook: makes the allocation of the named variable fail ("jf", "hst", "fp->invar", ...),
// as if memory were short: after `skip` allocations of that name succeed, the next `count` fail.
// Set only while no generation runs; cleared by clearInjectedFailure().
void injectFailure(const char* name, int skip = 0, int count = 1);
void clearInjectedFailure();

namespace detail {
// The name set by injectFailure (null when none): read inline, so that the check costs one load on
// the paths that run per graph and per colouring.
extern std::atomic<const char*> gFailName;
bool injectedFailureSlow(const char* name);
}  // namespace detail

inline bool injectedFailure(const char* name) {
    if (detail::gFailName.load(std::memory_order_relaxed) == nullptr) [[likely]]
        return false;
    return detail::injectedFailureSlow(name);
}

// A table of plain values that are written whole before they are read. It is made without being
// cleared, so that making a large one is not a long step of its own: its memory is touched where it
// is filled, between stop checks.
template <typename T>
class Table {
  public:
    T* data() { return data_.get(); }
    const T* data() const { return data_.get(); }
    T& operator[](std::size_t i) { return data_[i]; }
    const T& operator[](std::size_t i) const { return data_[i]; }
    T* begin() { return data_.get(); }
    T* end() { return data_.get() + size_; }
    std::size_t size() const { return size_; }
    // n entries with indeterminate values (throws std::bad_alloc when memory is short).
    void make(std::size_t n) {
        data_.reset();
        size_ = 0;
        data_.reset(new T[n]);
        size_ = n;
    }

  private:
    std::unique_ptr<T[]> data_;
    std::size_t size_ = 0;
};

// Makes t with n entries (not cleared). Returns false when memory is short (or when a failure of
// `name` was injected); t is then left empty.
template <typename T>
bool take(Table<T>& t, std::size_t n, const char* name) {
    t.make(0);
    if (injectedFailure(name)) return false;
    try {
        t.make(n);
    } catch (const std::bad_alloc&) {
        t.make(0);
        return false;
    }
    return true;
}

// Resizes v to n value-initialised entries. Returns false when memory is short (or when a failure
// of `name` was injected); v is then left empty.
template <typename T>
bool take(std::vector<T>& v, std::size_t n, const char* name) {
    if (injectedFailure(name)) {
        v.clear();
        return false;
    }
    try {
        v.assign(n, T());
    } catch (const std::bad_alloc&) {
        v.clear();
        return false;
    } catch (const std::length_error&) {
        v.clear();
        return false;
    }
    return true;
}

}  // namespace scratch
}  // namespace kalvira
