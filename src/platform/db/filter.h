#pragma once
// The filter expression language of datasets: comparisons of fields with
// literals or fields (= <> < > <= >=), IS [NOT] NULL, and, or, not,
// parentheses. Field values are read through the fields, so the dataset
// must be positioned (dsFilter) on the record being tested.

#include <memory>
#include <string_view>

namespace quorvix {
class TDataSet;
struct TFilterOptions;
}

namespace quorvix::dbimpl {

class FilterExpr {
public:
  struct Node;
  // Raises EDatabaseError for a malformed text or an unknown field.
  static std::unique_ptr<FilterExpr> Parse(std::string_view text, const TDataSet& dataSet);
  ~FilterExpr();
  bool Evaluate(const TFilterOptions& options) const;

private:
  FilterExpr() = default;
  std::unique_ptr<Node> root_;
};

}  // namespace quorvix::dbimpl
