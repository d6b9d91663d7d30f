#pragma once
// A copy of a short list (the cursors of a store, the data sources of a
// dataset, the links of a source) taken before telling each of them about a
// change, since a handler may add or remove entries meanwhile. Up to N
// entries live on the stack: events and posts happen for every record.

#include <cstddef>
#include <memory>
#include <vector>

namespace quorvix::dbimpl {

template <class T, std::size_t N = 8>
class Snapshot {
public:
  explicit Snapshot(const std::vector<T>& from) : Snapshot(from.size()) {
    for (std::size_t i = 0; i < size_; ++i) data_[i] = from[i];
  }
  // The entries are left for the caller to fill (only those below size are read).
  explicit Snapshot(std::size_t size) : size_(size) {
    if (size_ > N) {
      heap_ = std::make_unique<T[]>(size_);
      data_ = heap_.get();
    }
  }
  Snapshot(const Snapshot&) = delete;
  Snapshot& operator=(const Snapshot&) = delete;

  std::size_t size() const noexcept { return size_; }
  T& operator[](std::size_t i) noexcept { return data_[i]; }
  const T& operator[](std::size_t i) const noexcept { return data_[i]; }
  T* begin() noexcept { return data_; }
  T* end() noexcept { return data_ + size_; }

private:
  std::size_t size_;
  T local_[N];
  std::unique_ptr<T[]> heap_;
  T* data_ = local_;
};

}  // namespace quorvix::dbimpl
