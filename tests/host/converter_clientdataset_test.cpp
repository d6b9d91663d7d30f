// Client datasets through Execute: a packet saved by one call is read by
// the next; a bad packet is refused and the dataset keeps its records.

#include <gtest/gtest.h>

#include <string>

#include "host/zelConverter.h"
#include "support/scratch.h"

namespace quorvix {
namespace {

using testsupport::readFile;
using testsupport::scratchDir;
using testsupport::writeFile;

// Each test gets its own scratch folder and converter. A script's dataset is freed before its call
// ends, so what one run hands to the next is the XML file it leaves in the folder.
class ClientDataSetThroughExecute : public ::testing::Test {
protected:
  ClientDataSetThroughExecute() : dir(scratchDir()) {
    std::filesystem::create_directories(dir + "scripts");
    conv.SetPathScript(dir + "scripts");
    conv.SetPathXsd(dir);
    // Execute takes a load script and an output script. This empty one fills the second place, so
    // Output stays as the load script left it.
    writeFile(dir + "scripts/nada.txt", "begin\nend.");
  }
  // Runs the script as the load script and returns what it left in Output.
  std::string run(const std::string& name, const std::string& source) {
    writeFile(dir + "scripts/" + name + ".txt", source);
    // The last argument reaches the script as Params, where Params.Values['Dir'] gives the folder.
    // The path already ends in a separator, so scripts append file names directly.
    conv.Execute(name, "nada", "", "Dir=" + dir);
    return conv.Output();
  }

  std::string dir;
  TzelConverter conv;
};

TEST_F(ClientDataSetThroughExecute, PacketSavedInOneCallLoadsInTheNext) {
  // The three records cover set values, nulls and markup characters. The filter is still on when
  // the file is saved, to show whether hidden records are written too.
  const std::string save =
      "var cds: TClientDataSet;\n"
      "begin\n"
      "  cds := TClientDataSet.Create(nil);\n"
      "  cds.FieldDefs.Add('Numero', ftInteger, 0, True);\n"
      "  cds.FieldDefs.Add('Tomador', ftString, 30, False);\n"
      "  cds.FieldDefs.Add('Valor', ftCurrency, 0, False);\n"
      "  cds.FieldDefs.Add('Emissao', ftDateTime, 0, False);\n"
      "  cds.FieldDefs.Add('Ativo', ftBoolean, 0, False);\n"
      "  cds.CreateDataSet;\n"
      "  cds.AppendRecord([1, 'Jos\xE9 da Concei\xE7\xE3o', 10.5, EncodeDate(2024, 1, 31) + EncodeTime(13, 45, 0, 0), True]);\n"
      "  cds.AppendRecord([2, Null, 0.01, Null, False]);\n"
      "  cds.AppendRecord([3, 'A&B <Ltda>', Null, EncodeDate(1999, 12, 31), True]);\n"
      "  cds.Filter := 'Ativo = True';\n"
      "  cds.Filtered := True;\n"
      "  Output := IntToStr(cds.RecordCount);\n"
      "  cds.SaveToFile(Params.Values['Dir'] + 'notas.xml', dfXMLUTF8);\n"
      "  cds.Free;\n"
      "end.";
  // Records 1 and 3 have Ativo True, so the filtered count is 2.
  EXPECT_EQ(run("salva", save), "2");
  // The script holds é as the single byte E9; the UTF-8 packet must hold it as C3 A9.
  EXPECT_NE(readFile(dir + "notas.xml").find("Jos\xC3\xA9 da Concei\xC3\xA7\xC3\xA3o"), std::string::npos);

  // No FieldDefs are given here, so the fields and their types must come from the packet. IsNull
  // is printed because a null string and an empty one both read as ''.
  const std::string load =
      "var cds: TClientDataSet; s: string;\n"
      "begin\n"
      "  cds := TClientDataSet.Create(nil);\n"
      "  cds.LoadFromFile(Params.Values['Dir'] + 'notas.xml');\n"
      "  s := IntToStr(cds.RecordCount) + ' ' + IntToStr(cds.FieldCount) + ' ' + BoolToStr(cds.Fields[2] is TCurrencyField, True) + ';';\n"
      "  while not cds.Eof do begin\n"
      "    s := s + cds.FieldByName('Numero').AsString + '|' + cds.FieldByName('Tomador').AsString + '|' +\n"
      "      BoolToStr(cds.FieldByName('Tomador').IsNull, True) + '|' + FloatToStr(cds.FieldByName('Valor').AsFloat) + '|' +\n"
      "      FormatDateTime('dd/mm/yyyy hh:nn', cds.FieldByName('Emissao').AsDateTime) + '|' +\n"
      "      BoolToStr(cds.FieldByName('Ativo').AsBoolean, True) + ';';\n"
      "    cds.Next;\n"
      "  end;\n"
      "  cds.Filter := 'Ativo = True';\n"
      "  cds.Filtered := True;\n"
      "  Output := s + IntToStr(cds.RecordCount);\n"
      "  cds.Free;\n"
      "end.";
  // All three records return, including the one the filter hid during the save. Nulls read as 0
  // and as 30/12/1899, the zero date; the last 2 is the count once filtered again.
  EXPECT_EQ(run("carrega", load),
            "3 5 True;"
            "1|Jos\xE9 da Concei\xE7\xE3o|False|10,5|31/01/2024 13:45|True;"
            "2||True|0,01|30/12/1899 00:00|False;"
            "3|A&B <Ltda>|False|0|31/12/1999 00:00|True;2");
}

TEST_F(ClientDataSetThroughExecute, BadPacketLeavesTheDatasetAsItWas) {
  // The field definition is valid and the fault is in the row: 'abc' cannot be an i4. The name X
  // differs from Numero, so a half-replaced structure would show.
  writeFile(dir + "ruim.xml", "<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"X\" fieldtype=\"i4\"/></FIELDS>"
                              "</METADATA><ROWDATA><ROW X=\"abc\"/></ROWDATA></DATAPACKET>");
  // The script catches the error itself, so it can go on to inspect the same dataset after the
  // failed load.
  const std::string script =
      "var cds: TClientDataSet;\n"
      "begin\n"
      "  cds := TClientDataSet.Create(nil);\n"
      "  cds.FieldDefs.Add('Numero', ftInteger, 0, False);\n"
      "  cds.CreateDataSet;\n"
      "  cds.AppendRecord([7]);\n"
      "  try\n"
      "    cds.LoadFromFile(Params.Values['Dir'] + 'ruim.xml');\n"
      "  except\n"
      "    Output := ExceptionParam + ';';\n"
      "  end;\n"
      "  Output := Output + IntToStr(cds.RecordCount) + ' ' + cds.Fields[0].FieldName + ' ' + cds.Fields[0].AsString;\n"
      "  cds.Free;\n"
      "end.";
  // After the message come one record, the old field name and its value 7.
  EXPECT_EQ(run("ruim", script), "Invalid data packet: 'abc' is not a valid value for field 'X' (row 1);1 Numero 7");
}

}  // namespace
}  // namespace quorvix
