// The host variables Datasets and VarelNFSeDS go through the shared handle
// table: the converter's own datasets are host objects, an assigned dataset
// replaces the converter's reference, and a freed one reads as nil.
#include <gtest/gtest.h>

#include <string>

#include "host/zelConverter.h"
#include "platform/script/library/object_handles.h"

namespace quorvix {
namespace {

class ConverterDatasets : public ::testing::Test {
protected:
  std::string run(const std::string& body) {
    try {
      return conv.ExecuteSource("var d: TzelXSDDataset;\nbegin\n  Output := '';\n  " + body + "\nend.", "", "");
    } catch (const Exception& e) {
      return e.Message();
    }
  }
  TzelConverter conv;
};

TEST_F(ConverterDatasets, TheConvertersOwnDatasetsAreHostObjects) {
  ps::TzelPsXSDDataset* own = conv.Datasets();
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(run("if (Datasets is TzelXSDDataset) and (VarelNFSeDS is TComponent) and (Datasets <> VarelNFSeDS)"
                " and (Datasets = Datasets) then Output := 'typed';"),
            "typed");
  for (const char* body : {"Datasets.Free;", "d := VarelNFSeDS; d.Free;"}) {
    EXPECT_NE(run(body).find("Cannot free an object the script did not create"), std::string::npos) << body;
  }
  EXPECT_EQ(conv.Datasets(), own);
  EXPECT_EQ(run("Datasets.Tag := 3; VarelNFSeDS.Tag := 4; Output := IntToStr(Datasets.Tag + VarelNFSeDS.Tag);"), "7");
}

TEST_F(ConverterDatasets, AnAssignedDatasetReplacesTheReferenceUntilFreed) {
  ps::TzelPsXSDDataset* own = conv.Datasets();
  EXPECT_EQ(run("d := TzelXSDDataset.Create(nil); d.Tag := 7; Datasets := d; Output := IntToStr(Datasets.Tag);"), "7");
  ps::TzelPsXSDDataset* assigned = conv.Datasets();
  ASSERT_NE(assigned, own);
  ASSERT_NE(assigned, nullptr);
  EXPECT_EQ(assigned->Tag(), 7);
  // The next run names the same object; the script that made it may free it.
  EXPECT_EQ(run("Output := IntToStr(Datasets.Tag); Datasets.Free;"), "7");
  EXPECT_EQ(conv.Datasets(), nullptr);
  EXPECT_EQ(run("if Assigned(Datasets) then Output := 'set' else Output := 'nil';"), "nil");
  EXPECT_NE(conv.Datasets(), own);
  EXPECT_EQ(run("if Assigned(VarelNFSeDS) then Output := 'set';"), "set");
  // nil is a reference like any other.
  EXPECT_EQ(run("VarelNFSeDS := nil;"), "");
  EXPECT_EQ(run("if VarelNFSeDS = nil then Output := 'nil';"), "nil");
}

TEST_F(ConverterDatasets, ADatasetTheHostDestroysReadsAsNil) {
  auto* mine = new ps::TzelPsXSDDataset;
  conv.SetDatasets(mine);
  EXPECT_EQ(run("d := Datasets; d.Tag := 5; Output := IntToStr(Datasets.Tag);"), "5");
  delete mine;
  EXPECT_EQ(conv.Datasets(), nullptr);
  EXPECT_EQ(run("if Assigned(Datasets) then Output := 'set' else Output := 'nil';"), "nil");
}

}  // namespace
}  // namespace quorvix
