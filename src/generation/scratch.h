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
#include <type_traits>
#include <utility>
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
bool injectedFailure(const char* name);

// An allocator whose vectors leave new entries of plain types uninitialised: for large tables that
// are written whole before they are read, so that making one is not a long step of its own (the
// memory is touched where the table is filled, between stop checks).
template <typename T>
struct Uninitialised : std::allocator<T> {
    using std::allocator<T>::allocator;
    template <typename U>
    void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};
template <typename T>
using UninitialisedVector = std::vector<T, Uninitialised<T>>;

// Resizes v to n entries, value-initialised (uninitialised with the allocator above). Returns false
// when memory is short (or when a failure of `name` was injected); v is then left empty.
template <typename T, typename A>
bool take(std::vector<T, A>& v, std::size_t n, const char* name) {
    if (injectedFailure(name)) {
        v.clear();
        return false;
    }
    try {
        v.clear();
        v.resize(n);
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
