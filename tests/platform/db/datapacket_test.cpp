// XML data packets: round trips of every stored field type with nulls, the
// two text forms, and packets that must be refused without touching the
// dataset.

#include <gtest/gtest.h>

#include "helpers.h"
#include "platform/rtl/classes/streams.h"
#include "platform/rtl/sysutils/datetime.h"

namespace quorvix {
namespace {

using dbtest::column;
using Names = std::vector<std::string>;

// One column of the test dataset: its definition and the value stored in the first row.
struct TypeCase {
  const char* name;
  TFieldType type;
  int size;
  Variant value;
};

// The order counts: makeAllTypes and the round trip test reach the BCD field by its index, 10, so
// a new type belongs after it.
const std::vector<TypeCase>& typeCases() {
  // Values sit at the edges of their types. I8 is -(2^53 + 1), which a double cannot hold; D lies
  // one day before day zero of TDateTime; S holds characters that XML must escape. BL and BY give
  // their length because a zero byte would end the literal early.
  static const std::vector<TypeCase> cases = {
      {"S", ftString, 20, Variant(std::string("Jos\xE9 & \"Ana\" <S\xE3o>"))},
      {"FC", ftFixedChar, 3, Variant(std::string("AB"))},
      {"W", ftWideString, 10, Variant(std::u16string(u"a\u20ACb\u00E7"))},
      {"I2", ftSmallint, 0, Variant(-32768)},
      {"U2", ftWord, 0, Variant(65535)},
      {"I4", ftInteger, 0, Variant(-2147483647)},
      {"I8", ftLargeint, 0, Variant(std::int64_t{-9007199254740993})},
      {"B", ftBoolean, 0, Variant(true)},
      {"F", ftFloat, 0, Variant(0.1 + 0.2)},
      {"C", ftCurrency, 0, Variant(1234.56)},
      {"BCD", ftBCD, 4, Variant(Currency::FromRaw(-123456789))},
      {"D", ftDate, 0, Variant::FromDate(EncodeDate(1899, 12, 29))},
      {"T", ftTime, 0, Variant::FromDate(EncodeTime(23, 59, 58, 999))},
      {"DT", ftDateTime, 0, Variant::FromDate(EncodeDate(2024, 2, 29) + EncodeTime(8, 5, 3, 7))},
      {"BL", ftBlob, 0, Variant(std::string("\x00\x01\xFF\r\n<", 6))},
      {"M", ftMemo, 0, Variant(std::string("linha 1\r\nlinha\t2 \xE7"))},
      {"BY", ftBytes, 4, Variant(std::string("\x00\x7F\x80\xFF", 4))},
  };
  return cases;
}

std::unique_ptr<TClientDataSet> makeAllTypes() {
  auto ds = std::make_unique<TClientDataSet>();
  // Only the ftInteger field, I4, is required, which gives the round trip both states of the flag
  // to compare.
  for (const TypeCase& c : typeCases()) ds->FieldDefs().Add(c.name, c.type, c.size, c.type == ftInteger);
  ds->FieldDefs()[10]->SetPrecision(12);
  ds->CreateDataSet();
  // One row with every value, one with every value null but the required one.
  ds->Append();
  for (const TypeCase& c : typeCases()) ds->FieldByName(c.name)->SetAsVariant(c.value);
  ds->Post();
  ds->Append();
  // Without a value here the required field would be null in a record where all the others are.
  ds->FieldByName("I4")->SetAsInteger(0);
  ds->Post();
  return ds;
}

// Every field's text and null state, row by row.
std::vector<std::string> snapshot(TDataSet& ds) {
  // Nulls are marked, so a null that comes back as an empty text shows up as a difference. Leaves
  // the cursor at the end.
  std::vector<std::string> out;
  for (ds.First(); !ds.Eof(); ds.Next())
    for (TField* f : ds.Fields())
      out.push_back(f->FieldName() + (f->IsNull() ? "=null" : "=" + f->AsString()));
  return out;
}

TEST(DataPacket, RoundTripKeepsTypesValuesAndNulls) {
  for (TDataPacketFormat format : {dfBinary, dfXML, dfXMLUTF8}) {
    SCOPED_TRACE(static_cast<int>(format));
    auto src = makeAllTypes();
    TMemoryStream stream;
    src->SaveToStream(stream, format);
    // Saving leaves the position after the last byte, so loading from there would find nothing.
    // The load is not told the format and must recognise it from the data.
    stream.SetPosition(0);
    TClientDataSet dst;
    dst.LoadFromStream(stream);
    // Stops the test here, since the reads below need an open dataset.
    ASSERT_TRUE(dst.Active());
    EXPECT_EQ(snapshot(dst), snapshot(*src));
    for (int i = 0; i < src->FieldDefs().Count(); ++i) {
      const TFieldDef* a = src->FieldDefs()[i];
      const TFieldDef* b = dst.FieldDefs()[i];
      EXPECT_EQ(b->Name(), a->Name());
      EXPECT_EQ(b->DataType(), a->DataType()) << a->Name();
      EXPECT_EQ(b->Size(), a->Size()) << a->Name();
      EXPECT_EQ(b->Required(), a->Required()) << a->Name();
    }
    EXPECT_EQ(dst.FieldDefs()[10]->Precision(), 12);
    // Exact values where text would hide a difference.
    dst.First();
    // The snapshots walked both datasets to the end; the values to compare are in the first row.
    src->First();
    // The sum is 0.30000000000000004, so a packet that wrote 0.3 would fail here even where the
    // display text agrees.
    EXPECT_EQ(dst.FieldByName("F")->AsFloat(), 0.1 + 0.2);
    EXPECT_EQ(dst.FieldByName("BL")->AsString(), std::string("\x00\x01\xFF\r\n<", 6));
    EXPECT_EQ(dst.FieldByName("W")->AsWideString(), u"a\u20ACb\u00E7");
    EXPECT_EQ(dst.FieldByName("DT")->AsDateTime(), src->FieldByName("DT")->AsDateTime());
  }
}

TEST(DataPacket, TextFormsAndWhatIsSaved) {
  auto ds = dbtest::makePeople();
  dbtest::addPerson(*ds, 2, "Jo\xE3o", 1.5);
  dbtest::addPerson(*ds, 1, "Ana", 2);
  // Filter and index are set to disagree with the stored records: the view holds Ana alone, and by
  // NAME she would come first.
  ds->SetFilter("ID = 1");
  ds->SetFiltered(true);
  ds->SetIndexFieldNames("NAME");
  const std::string plain = ds->XMLData();
  const std::string utf8 = ds->SaveToString(dfXMLUTF8);
  // The plain form writes the character E3 as the reference &#227; while the UTF-8 form writes it
  // as the two bytes C3 A3. Numbers take a dot as decimal separator.
  EXPECT_NE(plain.find("<ROW ID=\"2\" NAME=\"Jo&#227;o\" VALUE=\"1.5\"/>"), std::string::npos) << plain;
  EXPECT_NE(utf8.find("NAME=\"Jo\xC3\xA3o\""), std::string::npos) << utf8;
  EXPECT_NE(utf8.find("encoding=\"UTF-8\""), std::string::npos);
  EXPECT_NE(plain.find("<FIELD attrname=\"NAME\" fieldtype=\"string\" WIDTH=\"10\"/>"), std::string::npos);
  // Every record in insertion order, whatever the filter and index.
  TClientDataSet copy;
  copy.SetData(ds->Data());
  EXPECT_EQ(column(copy, "ID"), (Names{"2", "1"}));
  // The copy has neither filter nor index, so equal packets show that those settings are not
  // saved.
  EXPECT_EQ(copy.XMLData(), plain);
  // Null data closes and drops the records.
  copy.SetData(Variant::Null());
  EXPECT_FALSE(copy.Active());
  EXPECT_TRUE(copy.Data().IsNull());
  // A closed dataset has null Data, but saving it is an error.
  EXPECT_THROW(copy.SaveToString(), EDatabaseError);
}

TEST(DataPacket, PersistentFieldsStayAndMustBeInThePacket) {
  auto src = dbtest::makePeople();
  dbtest::addPerson(*src, 7, "Eva", 3);
  TClientDataSet ds;
  // The field exists before the load, so the dataset keeps its own field list: one field, the same
  // object, though the packet defines three.
  auto* id = new TIntegerField(&ds);
  id->SetFieldName("ID");
  id->SetDataSet(&ds);
  ds.SetXMLData(src->XMLData());
  EXPECT_EQ(ds.FieldCount(), 1);
  EXPECT_EQ(ds.FieldByName("ID"), id);
  EXPECT_EQ(id->AsInteger(), 7);

  TClientDataSet other;
  // The name is set because it opens the error message checked below.
  other.SetName("other");
  auto* missing = new TStringField(&other);
  missing->SetFieldName("CITY");
  missing->SetDataSet(&other);
  try {
    other.SetXMLData(src->XMLData());
    FAIL() << "loaded without CITY";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "other: Field 'CITY' not found");
  }
  // A missing field fails the whole load, and a dataset that was closed stays closed.
  EXPECT_FALSE(other.Active());
}

TEST(DataPacket, BadPacketsAreRefusedAndTheDatasetStaysAsItWas) {
  struct Bad {
    const char* packet;
    const char* message;  // what the error starts with after "Invalid data packet: "
  };
  // Ends after METADATA; each case that uses it adds its rows and the closing tag.
  const std::string head = "<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"N\" fieldtype=\"i4\"/></FIELDS></METADATA>";
  // Each pair holds a packet and the text its error must begin with after the common prefix. The
  // packet with the bad second row matters most: its first row is good, so loading must not touch
  // the old records before the last row is read. 99999999999 is a well-formed number but exceeds
  // the 32-bit limit of 2147483647.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "the packet is empty"},
      {"<DATAPACKET><METADATA>", "Premature end of data"},
      {"<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><DATAPACKET/>",
       "a document type declaration is not allowed"},
      {"<ROOT/>", "the root element is not DATAPACKET"},
      {"<DATAPACKET/>", "METADATA/FIELDS is missing"},
      {"<DATAPACKET><METADATA><FIELDS/></METADATA></DATAPACKET>", "the packet defines no fields"},
      {"<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"N\" fieldtype=\"xyz\"/></FIELDS></METADATA></DATAPACKET>",
       "field 'N' has an unknown type 'xyz'"},
      {"<DATAPACKET><METADATA><FIELDS><FIELD fieldtype=\"i4\"/></FIELDS></METADATA></DATAPACKET>",
       "a FIELD has no attrname"},
      {head + "<ROWDATA><ROW N=\"12x\"/></ROWDATA></DATAPACKET>", "'12x' is not a valid value for field 'N' (row 1)"},
      {head + "<ROWDATA><ROW N=\"1\"/><ROW M=\"1\"/></ROWDATA></DATAPACKET>", "row 2 names an unknown field 'M'"},
      {head + "<ROWDATA><ROW N=\"99999999999\"/></ROWDATA></DATAPACKET>",
       "'99999999999' is not a valid value for field 'N' (row 1)"},
  };
  for (const auto& [packet, message] : cases) {
    SCOPED_TRACE(packet);
    // A fresh dataset per case, so damage done by one packet cannot hide or cause a failure in the
    // next.
    auto ds = dbtest::makePeople();
    dbtest::addPerson(*ds, 1, "Ana");
    const std::string before = ds->XMLData();
    try {
      ds->SetXMLData(packet);
      // Records the failure and goes on, so the remaining cases still run.
      ADD_FAILURE() << "accepted";
    } catch (const EDatabaseError& e) {
      // rfind from position 0 matches only at the start, so the message may go on with details,
      // such as those of the XML parser.
      EXPECT_EQ(e.Message().rfind("Invalid data packet: " + message, 0), 0u) << e.Message();
    }
    EXPECT_TRUE(ds->Active());
    // Comparing whole packets covers the field definitions as well as the records.
    EXPECT_EQ(ds->XMLData(), before);
  }
}

}  // namespace
}  // namespace quorvix
