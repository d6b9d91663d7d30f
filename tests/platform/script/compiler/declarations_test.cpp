// Declaration texts of plug-ins: routines, types, constants, classes,
// interfaces, properties, host variables, and names resolved across plug-ins.

#include <gtest/gtest.h>

#include "test_support.h"

namespace quorvix::script::testing {
namespace {

// Feeds declaration texts to a DeclarationRegistry and checks what it records. A declare call
// parses its text at once and returns the new entry, or null after recording an error; resolve
// then links the names that may be declared later, and compileProgram compiles a script against
// the finished registry. This first test reads signatures before resolve, which works because they
// name built-in types only.
TEST(Declarations, RoutineTextsParseWithModesAndTypes) {
  DeclarationRegistry reg;
  ExternalRoutine* r = reg.declareRoutine("function SameText( const S1, S2 : string) : Boolean", 7);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->name, "SameText");
  EXPECT_EQ(r->bindingId, 7u);
  ASSERT_EQ(r->signature.params.size(), 2u);
  // The group "const S1, S2 : string" becomes two parameters, and the second must carry the mode
  // and type written once for both.
  EXPECT_EQ(r->signature.params[1].name, "S2");
  EXPECT_EQ(r->signature.params[1].mode, ParamMode::Const);
  EXPECT_EQ(r->signature.params[1].type, builtinTypes().AnsiString);
  EXPECT_EQ(r->signature.result, builtinTypes().Boolean);
  ExternalRoutine* d = reg.declareRoutine("procedure Delete(var S; iFrom, iCount: LongInt);");
  ASSERT_NE(d, nullptr);
  // A parameter without a type is legal in a declaration and gets the kind Untyped; var makes it a
  // reference.
  EXPECT_EQ(d->signature.params[0].type->kind, TypeKind::Untyped);
  EXPECT_TRUE(d->signature.params[0].byRef());
  // "array of const" and "array of Integer" look alike as parameters but have separate kinds,
  // ArrayOfConst here and OpenArray below.
  ExternalRoutine* f = reg.declareRoutine("function Format(const Fmt: string; const Args: array of const): string");
  EXPECT_EQ(f->signature.params[1].type->kind, TypeKind::ArrayOfConst);
  ExternalRoutine* o = reg.declareRoutine("function Sum(const A: array of Integer): Integer; overload;");
  EXPECT_EQ(o->signature.params[0].type->kind, TypeKind::OpenArray);
  EXPECT_TRUE(reg.errors().empty()) << joinLongForms(reg.errors());
  EXPECT_TRUE(reg.resolve());
}

struct DeclCase {
  const char* text;
  const char* expectedSignature;  // params as "mode name: type" joined by "; ", then ": result"
};

// Renders a signature as one line so that a table row can compare all of it at once. A value
// parameter gets no mode word, an untyped one is written "untyped", and " (open)" sets an open
// array parameter apart from a dynamic array, which would otherwise read the same.
std::string signatureText(const Signature& sig) {
  std::string out;
  for (const auto& p : sig.params) {
    if (!out.empty()) out += "; ";
    out += p.mode == ParamMode::Const ? "const " : p.mode == ParamMode::Var ? "var " : p.mode == ParamMode::Out ? "out " : "";
    out += p.name + ": " + (p.type->kind == TypeKind::Untyped ? std::string("untyped") : p.type->displayName());
    if (p.type->kind == TypeKind::OpenArray) out += " (open)";
  }
  // A procedure has a null result and gets no suffix. The suffix starts with a space, so a
  // function without parameters renders as " : TStringList", leading space included.
  if (sig.result) out += std::string(" : ") + sig.result->displayName();
  return out;
}

class DeclarationTexts : public ::testing::TestWithParam<DeclCase> {};

// Each row gets a fresh registry, so no row can depend on a routine declared by another.
TEST_P(DeclarationTexts, Signature) {
  DeclarationRegistry reg;
  // Rows name these classes as parameter and result types; without them resolve would report
  // unknown types. An empty parent name makes a root class.
  reg.declareClass("TObject", "");
  reg.declareClass("TStringList", "TObject");
  reg.declareClass("TDataSet", "TObject");
  ExternalRoutine* r = reg.declareRoutine(GetParam().text);
  ASSERT_NE(r, nullptr) << joinLongForms(reg.errors());
  EXPECT_TRUE(reg.resolve()) << joinLongForms(reg.errors());
  EXPECT_EQ(signatureText(r->signature), GetParam().expectedSignature) << GetParam().text;
}

// Expected texts show the type behind an alias: TDateTime reads Double, LongWord reads Cardinal
// and LongInt reads Integer. "var Year, Month, Day: Word" expands to three var parameters, and
// directives such as virtual and abstract leave no trace in the signature.
const DeclCase kDeclCases[] = {
    {"Procedure SetXPath( const Value : TStringList)", "const Value: TStringList"},
    {"Function GetXPath : TStringList", " : TStringList"},
    {"function StrToDate(const S): TDateTime", "const S: untyped : Double"},
    {"procedure DecodeDate(const DT: TDateTime; var Year, Month, Day: Word)",
     "const DT: Double; var Year: Word; var Month: Word; var Day: Word"},
    {"function VarArrayOf(const Values: array of Variant): Variant", "const Values: array of Variant (open) : Variant"},
    {"function Split(const S: string): array of string", "const S: string : array of string"},
    {"function Locate(const KeyFields: string; const KeyValues: Variant; Options: LongWord): Boolean",
     "const KeyFields: string; const KeyValues: Variant; Options: Cardinal : Boolean"},
    {"procedure Filter(DataSet: TDataSet; var Accept: Boolean); virtual; abstract;", "DataSet: TDataSet; var Accept: Boolean"},
    {"function Read(Buffer: AnyString; Count: LongInt): LongInt", "Buffer: AnyString; Count: Integer : Integer"},
    {"procedure Progress(const aProgressMessage: string);", "const aProgressMessage: string"},
    {"function F(out X: Int64; Y: Currency; Z: Extended): Single", "out X: Int64; Y: Currency; Z: Extended : Single"},
};

INSTANTIATE_TEST_SUITE_P(Table, DeclarationTexts, ::testing::ValuesIn(kDeclCases));

TEST(Declarations, LaterRoutineOfTheSameNameWins) {
  DeclarationRegistry reg;
  reg.declareRoutine("procedure RaiseException(Ex: Integer; const Param: string)", 1);
  reg.declareRoutine("procedure RaiseException(const Msg: string)", 2);
  // The lookup ignores case and must return the second declaration, with binding 2. The script
  // below then calls it with one argument, which would not fit the two parameters of the first.
  EXPECT_EQ(reg.findRoutine("raiseexception")->bindingId, 2u);
  auto r = compileProgram("begin RaiseException('x'); end.", CompilerSettings{}, reg);
  EXPECT_TRUE(r.success()) << joinLongForms(r.diagnostics);
}

TEST(Declarations, TypesOfEveryKind) {
  DeclarationRegistry reg;
  // Declaring an enumeration also declares its elements as constants, numbered by position from 0:
  // ftTx2 is 0, ftRec is 1 and ftXml is 2.
  const Type* e = reg.declareType("TzelFileType", "( ftTx2, ftRec, ftXml, ftDatabase )");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->kind, TypeKind::Enum);
  EXPECT_EQ(e->name, "TzelFileType");
  ASSERT_NE(reg.findConstant("ftXml"), nullptr);
  EXPECT_EQ(reg.findConstant("ftXml")->value.i, 2);
  EXPECT_EQ(reg.findConstant("ftXml")->type, e);
  const Type* s = reg.declareType("TzelFileTypes", "set of TzelFileType");
  EXPECT_EQ(s->kind, TypeKind::Set);
  // Types are compared by pointer, so the set has to refer to the very enum object returned above,
  // not to an equal copy.
  EXPECT_EQ(s->element, e);
  // This form takes the name from the text itself, before the equals sign.
  const Type* rec = reg.declareType("TPoint = record X, Y: Integer; end");
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(rec->fields.size(), 2u);
  const Type* bytes = reg.declareType("TBytes", "array of byte");
  EXPECT_EQ(bytes->kind, TypeKind::DynArray);
  EXPECT_EQ(bytes->element, builtinTypes().Byte);
  // An alias creates no new type: the call returns the built-in Int64 object.
  const Type* alias = reg.declareType("LargeInt", "Int64");
  EXPECT_EQ(alias, builtinTypes().Int64);
  // The event type below names TObject, and resolve at the end of the test would fail if no class
  // of that name existed.
  reg.declareClass("TObject", "");
  // "of object" makes this a Method type; the function type below, without it, is Procedural.
  const Type* ev = reg.declareType("TNotifyEvent", "procedure(Sender: TObject) of object");
  EXPECT_EQ(ev->kind, TypeKind::Method);
  EXPECT_EQ(ev->signature.params.size(), 1u);
  const Type* fn = reg.declareType("TCompare", "function(const A, B: string): Integer");
  EXPECT_EQ(fn->kind, TypeKind::Procedural);
  EXPECT_TRUE(reg.resolve()) << joinLongForms(reg.errors());
}

TEST(Declarations, ConstantsFromTextOrValue) {
  DeclarationRegistry reg;
  reg.declareConstant("fmCreate", "$FFFF");
  reg.declareConstant("DateDelta", "693594");
  reg.declareConstant("DEFNSPREFIX", "'default'");
  reg.declareConstant("MaxDouble", "1.7976931348623157E308");
  // A constant text may be an expression over constants declared earlier. $FFFF is 65535 and its
  // lowest bit is already set, so "or 1" leaves 65535.
  reg.declareConstant("Both", "fmCreate or 1");
  // This overload takes a ready value instead of text; a Boolean is passed through the integer
  // member, with 1 for True.
  ConstValue v;
  v.i = 1;
  reg.declareConstant("Flag", builtinTypes().Boolean, v);
  EXPECT_EQ(reg.findConstant("FMCREATE")->value.i, 65535);
  EXPECT_EQ(reg.findConstant("DEFNSPREFIX")->value.s, "default");
  EXPECT_EQ(reg.findConstant("DEFNSPREFIX")->type, builtinTypes().AnsiString);
  EXPECT_EQ(reg.findConstant("MaxDouble")->type, builtinTypes().Extended);
  EXPECT_EQ(reg.findConstant("Both")->value.i, 65535);
  EXPECT_TRUE(reg.errors().empty()) << joinLongForms(reg.errors());
  auto r = compileProgram("var b: Boolean; i: Integer;\nbegin b := Flag; i := fmCreate + DateDelta; end.", CompilerSettings{}, reg);
  EXPECT_TRUE(r.success()) << joinLongForms(r.diagnostics);
}

TEST(Declarations, ClassesWithMembersAndProperties) {
  DeclarationRegistry reg;
  ClassInfo* obj = reg.declareClass("TObject", "");
  reg.declareMethod(obj, "constructor Create");
  reg.declareMethod(obj, "procedure Free");
  ClassInfo* comp = reg.declareClass("TComponent", "TObject");
  // Hides the constructor of TObject, which takes no arguments. The script below calls
  // Create(nil), so it compiles only if this nearer one is chosen.
  MethodInfo* create = reg.declareMethod(comp, "constructor Create(AOwner: TComponent)", 11);
  reg.declareProperty(comp, "Name", "string", PropertyAccess::ReadWrite, 1, 2);
  // The type text holds two words for an indexed property: first the type of the property, then
  // the type of its index.
  reg.declareProperty(comp, "Components", "TComponent Integer", PropertyAccess::ReadOnly);
  MethodInfo* cm = reg.declareMethod(comp, "class function Count: Integer");
  ClassInfo* list = reg.declareClass("TStrings", "TComponent");
  // The full property text states its access with read and write, and "default" lets a script
  // write s[0] for s.Strings[0].
  PropertyInfo* strings = reg.declarePropertyText(list, "property Strings[Index: Integer]: string read write; default;");
  PropertyInfo* count = reg.declarePropertyText(list, "property Count: Integer read;");
  EXPECT_TRUE(reg.resolve()) << joinLongForms(reg.errors());
  EXPECT_EQ(create->kind, MethodKind::Constructor);
  EXPECT_EQ(create->bindingId, 11u);
  EXPECT_EQ(cm->kind, MethodKind::ClassMethod);
  ASSERT_NE(strings, nullptr);
  EXPECT_EQ(strings->indexParams.size(), 1u);
  EXPECT_TRUE(strings->canWrite);
  EXPECT_FALSE(count->canWrite);
  EXPECT_EQ(list->findDefaultProperty(), strings);
  // TStrings declares no Create, so the search climbs to TComponent and stops there before
  // reaching TObject.
  EXPECT_EQ(list->findMethod("create"), create);  // the nearest class first
  const PropertyInfo* comps = comp->findProperty("Components");
  ASSERT_NE(comps, nullptr);
  EXPECT_EQ(comps->type, comp->type);
  EXPECT_EQ(comps->indexParams.at(0).type, builtinTypes().Integer);
  EXPECT_FALSE(comps->canWrite);
  auto r = compileProgram(
      "var c: TComponent; s: TStrings; i: Integer;\n"
      "begin\n  c := TComponent.Create(nil);\n  c.Name := 'x';\n  c := c.Components[0];\n"
      "  i := TComponent.Count;\n  s[0] := s.Strings[1] + c.Name;\n  c.Free;\nend.",
      CompilerSettings{}, reg);
  EXPECT_TRUE(r.success()) << joinLongForms(r.diagnostics);
}

TEST(Declarations, WholeClassAndInterfaceTexts) {
  DeclarationRegistry reg;
  reg.declareClassText("TObject = class constructor Create; procedure Free; end");
  ClassInfo* strings = reg.declareClassText(
      "TStrings = class(TObject)\n"
      "  function Add(const S: string): Integer; virtual; abstract;\n"
      "  destructor Destroy; override;\n"
      "public\n"
      "  property Count: Integer read;\n"
      "  property Strings[Index: Integer]: string read write; default;\n"
      "  class function Make: TStrings;\n"
      "end;");
  // IUnknown is not declared in this test, yet resolve succeeds, so the registry knows it from the
  // start.
  ClassInfo* intf = reg.declareClassText("IFoo = interface(IUnknown) ['{00000000-0000-0000-0000-000000000001}'] function Bar: TStrings; end");
  ASSERT_NE(strings, nullptr) << joinLongForms(reg.errors());
  ASSERT_NE(intf, nullptr) << joinLongForms(reg.errors());
  EXPECT_TRUE(reg.resolve()) << joinLongForms(reg.errors());
  EXPECT_EQ(strings->parent, reg.findClass("TObject"));
  // The text holds three routines, but the destructor is not listed among the methods. Add is
  // therefore at index 0 and Make at index 1.
  ASSERT_EQ(strings->methods.size(), 2u);
  EXPECT_EQ(strings->methods[1]->kind, MethodKind::ClassMethod);
  EXPECT_EQ(strings->findDefaultProperty()->name, "Strings");
  EXPECT_FALSE(strings->findProperty("Count")->canWrite);
  EXPECT_EQ(intf->guid, "{00000000-0000-0000-0000-000000000001}");
  EXPECT_EQ(intf->findMethod("Bar")->signature.result, strings->type);
  // Kept after the resolve check, since a refused text returns null and leaves its error in the
  // registry.
  EXPECT_EQ(reg.declareClassText("TBad = class procedure; end"), nullptr);
  EXPECT_FALSE(reg.errors().empty());
}

TEST(Declarations, NamesDeclaredByALaterPluginResolve) {
  DeclarationRegistry reg;
  // First plug-in: names a parent, a parameter type and a property type declared later.
  ClassInfo* field = reg.declareClass("TZelXSDCustomField", "TXMLField");
  // Declared with the parent TObject for now. The pointer is kept, because the later declaration
  // of the same class must update this object and not create a second one.
  ClassInfo* ds = reg.declareClass("TZelXSDClientDataSet", "TObject");
  reg.declareMethod(ds, "Function FindFieldByXPath( const anXPath : string) : TField");
  reg.declareProperty(ds, "Handler", "THandler", PropertyAccess::ReadOnly);
  reg.declareType("TzelXsdDataSetNotifyEvent", "Procedure ( aDataSet : TZelXSDClientDataSet)");
  reg.declareVariable("Datasets", "TZelXSDClientDataSet");
  reg.declareRoutine("function ExtractXpathText( aXpathSl : TStringList) : string");
  EXPECT_FALSE(reg.resolved());
  // Later plug-ins.
  reg.declareClass("TObject", "");
  reg.declareClass("TField", "TObject");
  reg.declareClass("TXMLField", "TField");
  reg.declareClass("THandler", "TObject");
  reg.declareClass("TStringList", "TObject");
  // The class declared ahead gets its real parent now.
  reg.declareClass("TClientDataSet", "TObject");
  // Repeating the name replaces the parent. Members declared before, such as FindFieldByXPath,
  // stay on the class, as the checks and the script below rely on.
  reg.declareClass("TZelXSDClientDataSet", "TClientDataSet");
  EXPECT_TRUE(reg.resolve()) << joinLongForms(reg.errors());
  EXPECT_EQ(field->parent, reg.findClass("TXMLField"));
  EXPECT_EQ(ds->parent, reg.findClass("TClientDataSet"));
  EXPECT_EQ(ds->findMethod("FindFieldByXPath")->signature.result, reg.findClass("TField")->type);
  EXPECT_EQ(reg.findVariable("Datasets")->type, ds->type);
  auto r = compileProgram("var f: TField;\nbegin f := Datasets.FindFieldByXPath('a/b'); end.", CompilerSettings{}, reg);
  EXPECT_TRUE(r.success()) << joinLongForms(r.diagnostics);
}

TEST(Declarations, ANameNoPluginDeclaresIsAnErrorWithTheDeclarationText) {
  DeclarationRegistry reg;
  reg.declareClass("TObject", "");
  ClassInfo* node = reg.declareClass("TzelXmlNode", "TObject");
  reg.declareProperty(node, "Node", "IXMLDOMNode", PropertyAccess::ReadWrite);
  reg.declareClass("TzelXmlSchema", "TzelXPath");
  // One resolve call reports every name it cannot find, so both the property type and the parent
  // class appear in the joined text.
  EXPECT_FALSE(reg.resolve());
  std::string all = joinLongForms(reg.errors());
  EXPECT_NE(all.find("Unknown type 'IXMLDOMNode' in declaration \"property Node: IXMLDOMNode\""), std::string::npos) << all;
  EXPECT_NE(all.find("Unknown type 'TzelXPath' in declaration \"class TzelXmlSchema(TzelXPath)\""), std::string::npos) << all;
  // A compilation against the faulty registry fails with those errors.
  auto r = compileProgram("begin end.", CompilerSettings{}, reg);
  EXPECT_FALSE(r.success());
  ASSERT_FALSE(r.diagnostics.empty());
  // The module name "declaration" tells a script author that the fault lies in a declaration text
  // and not in the script, which is valid here.
  EXPECT_EQ(r.diagnostics[0].module, "declaration");
}

TEST(Declarations, SyntaxErrorsAreReported) {
  DeclarationRegistry reg;
  // The name is missing, so the error points at the parenthesis: "function " takes nine
  // characters, which puts it in column 10.
  EXPECT_EQ(reg.declareRoutine("function (S: string): Integer"), nullptr);
  EXPECT_EQ(reg.declareRoutine("function F(S: string) Integer"), nullptr);
  EXPECT_EQ(reg.declareType("T", "(a, b"), nullptr);
  // A refused text adds one error and does not block the next call. The count is asserted because
  // the lines below index into the list.
  ASSERT_EQ(reg.errors().size(), 3u);
  EXPECT_EQ(reg.errors()[0].longForm(),
            "[Error] declaration(1:10): Identifier expected in declaration \"function (S: string): Integer\"");
  EXPECT_EQ(reg.errors()[1].longForm(),
            "[Error] declaration(1:23): colon (':') expected in declaration \"function F(S: string) Integer\"");
}

TEST(Declarations, InterfacesWithGuidAndMethods) {
  DeclarationRegistry reg;
  reg.declareClass("TObject", "");
  reg.declareClass("TStringList", "TObject");
  // The parent is spelled in capitals and still found; the check on its name below expects the
  // registry's own spelling, IUnknown.
  ClassInfo* i = reg.declareInterface("IzelXSDField", "IUNKNOWN", "{18DEB6E2-4F00-43A5-A1FB-06FAC6F50C84}");
  reg.declareMethod(i, "Function GetXPath : TStringList");
  reg.declareMethod(i, "Procedure SetXPath( const Value : TStringList)");
  EXPECT_TRUE(reg.resolve()) << joinLongForms(reg.errors());
  EXPECT_TRUE(i->isInterface);
  EXPECT_EQ(i->guid, "{18DEB6E2-4F00-43A5-A1FB-06FAC6F50C84}");
  ASSERT_NE(i->parent, nullptr);
  EXPECT_EQ(i->parent->name, "IUnknown");
  EXPECT_EQ(i->type->kind, TypeKind::Interface);
}

TEST(Declarations, PerCompilationLayerOnTopOfThePlugins) {
  DeclarationRegistry plugins;
  declareSampleHost(plugins);
  // The layer is given the address of the plug-ins' registry and looks up there what it does not
  // declare itself, so the base must outlive it. Local order ensures that: plugins is created
  // first and destroyed last.
  DeclarationRegistry perCompile(&plugins);
  perCompile.declareVariable("Input", "string", 5);
  perCompile.declareRoutine("procedure Progress(const aProgressMessage: string);", 9);
  auto r = compileProgram("begin Progress(Input + Output); end.", CompilerSettings{}, perCompile);
  ASSERT_TRUE(r.success()) << joinLongForms(r.diagnostics);
  // Input comes from the layer and Output from the base. Input is used first in the script and is
  // expected at index 0, with its binding 5.
  EXPECT_EQ(r.program->hostVariables.size(), 2u);
  EXPECT_EQ(r.program->hostVariables[0]->bindingId, 5u);
  EXPECT_EQ(r.program->externalsUsed[0]->bindingId, 9u);
  // The plug-ins' registry alone does not know them.
  auto bare = compileProgram("begin Progress('x'); end.", CompilerSettings{}, plugins);
  EXPECT_EQ(firstError(bare), "[Error] (1:7): Unknown identifier 'Progress'");
}

TEST(Declarations, ScriptRoutineMayReuseAHostName) {
  // The sample host offers a Trim of its own. An empty externalsUsed proves that the call went to
  // the script's function, so the host routine was hidden without a duplicate name error.
  auto c = compile("function Trim(const S: string): string;\nbegin Result := S; end;\nbegin Output := Trim('x'); end.");
  ASSERT_TRUE(c->result.success()) << allMessages(c->result);
  EXPECT_TRUE(c->result.program->externalsUsed.empty());
}

}  // namespace
}  // namespace quorvix::script::testing
