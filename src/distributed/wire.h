#pragma once
// The messages between the processes of a distributed generation run, as flat byte strings. Every
// process runs the same program on the same kind of machine, so numbers travel in their memory
// layout; a reader checks every length against what is left, so a cut message is refused, never
// read past its end.
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "core/generation_parameters.h"
#include "generation/chunk_work.h"

namespace kalvira::wire {

class Writer {
  public:
    template <typename T>
    void put(const T& value) {
        static_assert(std::is_trivially_copyable_v<T>);
        append(reinterpret_cast<const char*>(&value), sizeof(T));
    }
    template <typename T>
    void putVector(const std::vector<T>& values) {
        static_assert(std::is_trivially_copyable_v<T>);
        put<std::uint64_t>(values.size());
        append(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(T));
    }
    void putString(const std::string& text) {
        put<std::uint64_t>(text.size());
        append(text.data(), text.size());
    }
    // Room for `n` more bytes at the end, to be filled by the caller.
    char* extend(std::size_t n) {
        const std::size_t at = bytes_.size();
        bytes_.resize(at + n);
        return bytes_.data() + at;
    }
    std::vector<char>& bytes() { return bytes_; }

  private:
    void append(const char* p, std::size_t n) {
        if (n == 0) return;
        const std::size_t at = bytes_.size();
        bytes_.resize(at + n);
        std::memcpy(bytes_.data() + at, p, n);
    }

    std::vector<char> bytes_;
};

class Reader {
  public:
    Reader(const char* data, std::size_t size) : p_(data), end_(data + size) {}
    template <typename T>
    bool get(T& value) {
        static_assert(std::is_trivially_copyable_v<T>);
        if (static_cast<std::size_t>(end_ - p_) < sizeof(T)) return ok_ = false;
        std::memcpy(&value, p_, sizeof(T));
        p_ += sizeof(T);
        return ok_;
    }
    template <typename T>
    bool getVector(std::vector<T>& values) {
        std::uint64_t n = 0;
        if (!get(n) || n > static_cast<std::size_t>(end_ - p_) / sizeof(T)) return ok_ = false;
        values.resize(n);
        if (n > 0) std::memcpy(values.data(), p_, n * sizeof(T));
        p_ += n * sizeof(T);
        return ok_;
    }
    bool getString(std::string& text) {
        std::uint64_t n = 0;
        if (!get(n) || n > static_cast<std::size_t>(end_ - p_)) return ok_ = false;
        text.assign(p_, n);
        p_ += n;
        return ok_;
    }
    // The next `count` values of `size` bytes each, or null (the reader failed) when fewer are left.
    const char* take(std::uint64_t count, std::size_t size) {
        if (!ok_ || count > static_cast<std::size_t>(end_ - p_) / size) {
            ok_ = false;
            return nullptr;
        }
        const char* at = p_;
        p_ += count * size;
        return at;
    }
    bool ok() const { return ok_; }
    bool atEnd() const { return p_ == end_; }

  private:
    const char* p_;
    const char* end_;
    bool ok_ = true;
};

// The values of the generation a walker needs (not the names of files).
void putParameters(Writer& w, const GenerationParameters& p);
bool getParameters(Reader& r, GenerationParameters& p);

void putTask(Writer& w, const ChunkTask& task);
bool getTask(Reader& r, ChunkTask& task);

void putPiece(Writer& w, const WalkedPiece& piece);
bool getPiece(Reader& r, WalkedPiece& piece);

}  // namespace kalvira::wire
