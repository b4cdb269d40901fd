#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace platform {

// A bounded little-endian reader over outside input (record files, instrument replies,
// blobs, command buffers). Every read is checked against the limit; a read that does not
// fit reads nothing, yields zero and clears Ok(), which stays cleared. Floats are copied
// with memcpy; nothing is ever cast from the buffer.
class ByteReader {
 public:
  ByteReader() = default;
  ByteReader(const void* data, std::size_t size)
      : data_(static_cast<const std::uint8_t*>(data)), size_(data ? size : 0) {}
  explicit ByteReader(std::string_view bytes) : ByteReader(bytes.data(), bytes.size()) {}

  std::size_t Size() const { return size_; }
  std::size_t Position() const { return pos_; }
  std::size_t Remaining() const { return size_ - pos_; }
  bool Ok() const { return ok_; }
  bool AtEnd() const { return pos_ == size_; }
  const std::uint8_t* Data() const { return data_; }

  // True when n more bytes are there.
  bool Has(std::size_t n) const { return n <= size_ - pos_; }

  bool Seek(std::size_t pos) {
    if (pos > size_) return Fail();
    pos_ = pos;
    return true;
  }
  bool Skip(std::size_t n) {
    if (!Has(n)) return Fail();
    pos_ += n;
    return true;
  }

  bool ReadBytes(void* out, std::size_t n) {
    if (!Has(n)) {
      if (out && n) std::memset(out, 0, n);
      return Fail();
    }
    if (n) std::memcpy(out, data_ + pos_, n);
    pos_ += n;
    return true;
  }

  // A view of the next n bytes, advancing past them; empty on failure.
  std::string_view View(std::size_t n) {
    if (!Has(n)) {
      Fail();
      return {};
    }
    std::string_view v(reinterpret_cast<const char*>(data_ + pos_), n);
    pos_ += n;
    return v;
  }

  // A reader over the next n bytes, advancing past them; an empty failed reader when
  // they are not there.
  ByteReader Sub(std::size_t n) {
    if (!Has(n)) {
      Fail();
      ByteReader r;
      r.ok_ = false;
      return r;
    }
    ByteReader r(data_ + pos_, n);
    pos_ += n;
    return r;
  }

  std::uint8_t U8() { return Read<std::uint8_t>(); }
  std::uint16_t U16() { return Read<std::uint16_t>(); }
  std::uint32_t U32() { return Read<std::uint32_t>(); }
  std::uint64_t U64() { return Read<std::uint64_t>(); }
  std::int8_t I8() { return static_cast<std::int8_t>(Read<std::uint8_t>()); }
  std::int16_t I16() { return static_cast<std::int16_t>(Read<std::uint16_t>()); }
  std::int32_t I32() { return static_cast<std::int32_t>(Read<std::uint32_t>()); }
  std::int64_t I64() { return static_cast<std::int64_t>(Read<std::uint64_t>()); }
  float F32() {
    std::uint32_t bits = U32();
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
  }
  double F64() {
    std::uint64_t bits = U64();
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
  }

  // Values at an absolute offset, without moving the cursor.
  bool PeekBytes(std::size_t offset, void* out, std::size_t n) const {
    if (offset > size_ || n > size_ - offset) return false;
    if (n) std::memcpy(out, data_ + offset, n);
    return true;
  }

 private:
  template <typename T>
  T Read() {
    std::uint8_t b[sizeof(T)];
    if (!ReadBytes(b, sizeof(T))) return 0;
    T v = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) v |= static_cast<T>(static_cast<T>(b[i]) << (8 * i));
    return v;
  }
  bool Fail() {
    ok_ = false;
    return false;
  }

  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

// Little-endian writer that appends to a byte string: command buffers, streams, test
// fixtures.
class ByteWriter {
 public:
  ByteWriter() = default;
  explicit ByteWriter(std::string initial) : out_(std::move(initial)) {}

  ByteWriter& U8(std::uint8_t v) { return Put(v); }
  ByteWriter& U16(std::uint16_t v) { return Put(v); }
  ByteWriter& U32(std::uint32_t v) { return Put(v); }
  ByteWriter& U64(std::uint64_t v) { return Put(v); }
  ByteWriter& I16(std::int16_t v) { return Put(static_cast<std::uint16_t>(v)); }
  ByteWriter& I32(std::int32_t v) { return Put(static_cast<std::uint32_t>(v)); }
  ByteWriter& F32(float f) {
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof f);
    return Put(bits);
  }
  ByteWriter& F64(double d) {
    std::uint64_t bits;
    std::memcpy(&bits, &d, sizeof d);
    return Put(bits);
  }
  ByteWriter& Bytes(const void* p, std::size_t n) {
    out_.append(static_cast<const char*>(p), n);
    return *this;
  }
  ByteWriter& Bytes(std::string_view s) { return Bytes(s.data(), s.size()); }
  // A text in a fixed field of n bytes, cut or padded with zero bytes.
  ByteWriter& Fixed(std::string_view s, std::size_t n) {
    std::string field(s.substr(0, n));
    field.resize(n, '\0');
    return Bytes(field);
  }
  ByteWriter& Zeros(std::size_t n) {
    out_.append(n, '\0');
    return *this;
  }
  // Overwrites a u32 at an offset already written (lengths filled in afterwards).
  void PatchU32(std::size_t offset, std::uint32_t v) {
    for (std::size_t i = 0; i < 4 && offset + i < out_.size(); ++i)
      out_[offset + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  }

  std::size_t Size() const { return out_.size(); }
  const std::string& Str() const { return out_; }
  std::string Take() { return std::move(out_); }

 private:
  template <typename T>
  ByteWriter& Put(T v) {
    for (std::size_t i = 0; i < sizeof(T); ++i) out_ += static_cast<char>((v >> (8 * i)) & 0xFF);
    return *this;
  }
  std::string out_;
};

}  // namespace platform
