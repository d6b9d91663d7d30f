#pragma once
// The document object: a node (the document node of its current tree) with
// loading, saving, settings and the factories of new nodes.

#include <string>
#include <utility>
#include <vector>

#include "xml/automation/dom_node.h"
#include "xml/automation/dom_parse_error.h"

namespace quorvix::xml::automation {

class TDomDocument : public TDomNode {
public:
  TDomDocument();

  XmlNode Node() const override { return doc_.AsNode(); }
  XmlDocument& Document() noexcept { return doc_; }

  // Replaces the tree; false (the document left empty) with LastError() set.
  bool LoadText(std::u16string_view text);
  bool LoadFile(std::u16string_view path);
  void SaveFile(std::u16string_view path) const;
  const TLoadError& LastError() const noexcept { return error_; }

  void SetProperty(std::u16string_view name, std::u16string_view value);
  std::u16string Property(std::u16string_view name) const;

  bool async = true;  // kept for scripts that read it back; loads always finish at once
  bool validateOnParse = true;
  bool preserveWhiteSpace = false;
  bool resolveExternals = false;

protected:
  std::span<const Member> Members() const noexcept override;

private:
  bool loadUtf8(std::string_view utf8, std::u16string url);
  void failLoad(int code, std::string reason, std::u16string url);

  XmlDocument doc_;
  TLoadError error_;
  std::vector<std::pair<std::u16string, std::u16string>> properties_;
};

}  // namespace quorvix::xml::automation
