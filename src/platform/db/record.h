#pragma once
// Storage of one record: a compact cell per stored field. A cell is 16 bytes;
// short texts (up to 14 bytes) live inside it, so a record of a few short
// strings costs one allocation.

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>

namespace quorvix::dbimpl {

class Cell {
public:
  enum Kind : std::uint8_t { kNull = 0, kInt = 1, kFloat = 2, kInline = 3, kHeap = 4 };

  Cell() noexcept { std::memset(raw_, 0, sizeof raw_); }
  Cell(const Cell& o) { copyFrom(o); }
  Cell(Cell&& o) noexcept {
    std::memcpy(raw_, o.raw_, sizeof raw_);
    std::memset(o.raw_, 0, sizeof o.raw_);
  }
  Cell& operator=(const Cell& o) {
    if (this == &o) return *this;
    // A long text over a long text no shorter: the buffer is reused (an
    // edit copies the record into the buffer of the edit before).
    if (kind() == kHeap && o.kind() == kHeap && heapLength() >= o.heapLength()) {
      const std::uint32_t len = o.heapLength();
      std::memcpy(heapData(), o.heapData(), len);
      std::memcpy(raw_ + 8, &len, sizeof len);
      return *this;
    }
    release();
    copyFrom(o);
    return *this;
  }
  Cell& operator=(Cell&& o) noexcept {
    if (this != &o) {
      release();
      std::memcpy(raw_, o.raw_, sizeof raw_);
      std::memset(o.raw_, 0, sizeof o.raw_);
    }
    return *this;
  }
  ~Cell() { release(); }

  Kind kind() const noexcept { return static_cast<Kind>(raw_[15]); }
  bool isNull() const noexcept { return kind() == kNull; }
  bool isText() const noexcept { return kind() == kInline || kind() == kHeap; }

  void clear() noexcept {
    release();
    std::memset(raw_, 0, sizeof raw_);
  }
  void setInt(std::int64_t v) noexcept {
    release();
    std::memcpy(raw_, &v, sizeof v);
    raw_[15] = kInt;
  }
  void setFloat(double v) noexcept {
    release();
    std::memcpy(raw_, &v, sizeof v);
    raw_[15] = kFloat;
  }
  void setText(std::string_view s) {
    char* heap = nullptr;
    if (s.size() > kInlineMax) {
      heap = new char[s.size()];
      std::memcpy(heap, s.data(), s.size());
    }
    release();
    std::memset(raw_, 0, sizeof raw_);
    if (heap) {
      auto len = static_cast<std::uint32_t>(s.size());
      std::memcpy(raw_, &heap, sizeof heap);
      std::memcpy(raw_ + 8, &len, sizeof len);
      raw_[15] = kHeap;
    } else {
      if (!s.empty()) std::memcpy(raw_, s.data(), s.size());
      raw_[14] = static_cast<unsigned char>(s.size());
      raw_[15] = kInline;
    }
  }

  std::int64_t asInt() const noexcept {
    std::int64_t v;
    std::memcpy(&v, raw_, sizeof v);
    return v;
  }
  double asFloat() const noexcept {
    double v;
    std::memcpy(&v, raw_, sizeof v);
    return v;
  }
  std::string_view text() const noexcept {
    if (kind() == kInline) return {reinterpret_cast<const char*>(raw_), raw_[14]};
    if (kind() == kHeap) return {heapData(), heapLength()};
    return {};
  }

  // Same content (kind and value; floats bitwise-equal or ==).
  bool sameAs(const Cell& o) const noexcept {
    if (kind() != o.kind()) return false;
    switch (kind()) {
      case kNull: return true;
      case kInt: return asInt() == o.asInt();
      case kFloat: return asFloat() == o.asFloat();
      default: return text() == o.text();
    }
  }

  // The same kind and the same bytes (so 0.0 and -0.0 differ): storing one
  // over the other changes nothing.
  bool identical(const Cell& o) const noexcept {
    if (kind() != o.kind()) return false;
    switch (kind()) {
      case kNull: return true;
      case kInt:
      case kFloat: return asInt() == o.asInt();
      // Inline texts are zero-padded, so their 16 bytes say it all.
      case kInline: return std::memcmp(raw_, o.raw_, sizeof raw_) == 0;
      default: return text() == o.text();
    }
  }

private:
  static constexpr std::size_t kInlineMax = 14;

  char* heapData() const noexcept {
    char* p;
    std::memcpy(&p, raw_, sizeof p);
    return p;
  }
  std::uint32_t heapLength() const noexcept {
    std::uint32_t len;
    std::memcpy(&len, raw_ + 8, sizeof len);
    return len;
  }

  void release() noexcept {
    if (kind() == kHeap) {
      char* p;
      std::memcpy(&p, raw_, sizeof p);
      delete[] p;
    }
  }
  void copyFrom(const Cell& o) {
    if (o.kind() == kHeap) {
      std::memset(raw_, 0, sizeof raw_);
      setText(o.text());
    } else {
      std::memcpy(raw_, o.raw_, sizeof raw_);
    }
  }

  alignas(8) unsigned char raw_[16];
};

static_assert(sizeof(Cell) == 16);

// One stored record: its position key in the natural (insertion) order, a
// serial number unique in its store (bookmarks), its slot in the store, a
// count of the updates stored over it (an edit buffer kept from the last
// edit tells by it that the record is as it left it), then its cells in one
// allocation.
struct Row {
  std::int64_t posKey = 0;
  std::uint64_t serial = 0;
  std::uint32_t slot = 0;
  std::uint32_t cellCount = 0;
  std::uint32_t version = 0;

  Cell* cells() noexcept { return reinterpret_cast<Cell*>(this + 1); }
  const Cell* cells() const noexcept { return reinterpret_cast<const Cell*>(this + 1); }
  Cell& operator[](std::size_t i) noexcept { return cells()[i]; }
  const Cell& operator[](std::size_t i) const noexcept { return cells()[i]; }

  static Row* create(std::uint32_t cellCount) {
    static_assert(sizeof(Row) % alignof(Cell) == 0);
    void* mem = ::operator new(sizeof(Row) + cellCount * sizeof(Cell));
    Row* r = new (mem) Row;
    r->cellCount = cellCount;
    for (std::uint32_t i = 0; i < cellCount; ++i) new (r->cells() + i) Cell;
    return r;
  }
  static Row* clone(const Row& src) {
    Row* r = create(src.cellCount);
    r->posKey = src.posKey;
    r->serial = src.serial;
    for (std::uint32_t i = 0; i < src.cellCount; ++i) r->cells()[i] = src.cells()[i];
    return r;
  }
  static void destroy(Row* r) noexcept {
    if (!r) return;
    for (std::uint32_t i = 0; i < r->cellCount; ++i) r->cells()[i].~Cell();
    r->~Row();
    ::operator delete(r);
  }
};

struct RowDeleter {
  void operator()(Row* r) const noexcept { Row::destroy(r); }
};
using RowPtr = std::unique_ptr<Row, RowDeleter>;

}  // namespace quorvix::dbimpl
