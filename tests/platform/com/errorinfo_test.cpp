/*
 * Checks the error object that each thread keeps for a caller to fetch. An error is built through
 * ICreateErrorInfo or by the helper for ANSI text, stored in the thread's slot, and then taken,
 * which empties the slot. On the main thread each test takes or clears what it set, so nothing
 * leaks into the next one.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/com/errorinfo.h"

using namespace quorvix::com;

namespace {

TEST(ErrorInfo, CreateSetGetThroughTheInterfaces) {
  ComPtr<ICreateErrorInfo> create;
  ASSERT_EQ(CreateErrorInfo(create.put()), S_OK);
  create->SetGUID(IID_IQuorvix);
  create->SetSource(const_cast<LPOLESTR>(u"Quorvix_events.Quorvix"));
  create->SetDescription(const_cast<LPOLESTR>(u"Diretório dos scripts inválido ou inexistente"));
  create->SetHelpContext(7);
  ComPtr<IErrorInfo> info;
  // The object is filled through one interface and read through another, so it must be asked for
  // IErrorInfo before it can be stored.
  ASSERT_EQ(create.As(info), S_OK);
  ASSERT_EQ(SetErrorInfo(0, info.get()), S_OK);
  // With both references dropped, the slot is the only owner, so the read below shows that it
  // holds its own reference.
  info.reset();
  create.reset();

  ComPtr<IErrorInfo> got;
  ASSERT_EQ(GetErrorInfo(0, got.put()), S_OK);
  TErrorInfoData data = ReadErrorInfo(got.get());
  EXPECT_EQ(data.guid, IID_IQuorvix);
  EXPECT_EQ(data.source, u"Quorvix_events.Quorvix");
  EXPECT_EQ(data.description, u"Diretório dos scripts inválido ou inexistente");
  EXPECT_EQ(data.helpContext, 7u);
  BstrPtr helpFile;
  EXPECT_EQ(got->GetHelpFile(helpFile.put()), S_OK);
  EXPECT_EQ(helpFile.get(), nullptr);  // never set

  // Taking it cleared it.
  ComPtr<IErrorInfo> again;
  EXPECT_EQ(GetErrorInfo(0, again.put()), S_FALSE);
  EXPECT_FALSE(again);
  EXPECT_EQ(GetErrorInfo(0, nullptr), E_INVALIDARG);
}

TEST(ErrorInfo, HelpersConvertAnsiAndReturnTheCode) {
  // Returning the given code lets a failing method set the error and return in one statement. 0xE3
  // is ã in Windows-1252.
  EXPECT_EQ(SetAnsiErrorInfo(E_UNEXPECTED, IID_IQuorvix, "Quorvix_events.Quorvix", "Arquivo n\xE3o encontrado"),
            E_UNEXPECTED);
  TErrorInfoData data;
  ASSERT_TRUE(TakeErrorInfo(data));
  EXPECT_EQ(data.description, u"Arquivo não encontrado");
  EXPECT_FALSE(TakeErrorInfo(data));

  // A later error replaces the earlier one; SetErrorInfo(NULL) clears.
  SetAnsiErrorInfo(E_FAIL, GUID_NULL, "a", "first");
  SetAnsiErrorInfo(E_FAIL, GUID_NULL, "a", "second");
  ASSERT_TRUE(TakeErrorInfo(data));
  EXPECT_EQ(data.description, u"second");
  SetAnsiErrorInfo(E_FAIL, GUID_NULL, "a", "third");
  SetErrorInfo(0, nullptr);
  EXPECT_FALSE(TakeErrorInfo(data));
}

TEST(ErrorInfo, EachThreadHasItsOwn) {
  // Set before the other thread starts and taken after it ends, to show that the thread neither
  // sees nor replaces it.
  SetAnsiErrorInfo(E_FAIL, GUID_NULL, "main", "main thread");
  std::u16string seenInOther;
  bool otherHadNone = false;
  std::thread other([&] {
    TErrorInfoData d;
    otherHadNone = !TakeErrorInfo(d);
    SetAnsiErrorInfo(E_FAIL, GUID_NULL, "other", "other thread");
    ASSERT_TRUE(TakeErrorInfo(d));
    seenInOther = d.description;
    // Left set when the thread ends: released with the thread.
    SetAnsiErrorInfo(E_FAIL, GUID_NULL, "other", "left behind");
  });
  // The captured locals may be read only after the join; earlier reads would race with the thread.
  other.join();
  EXPECT_TRUE(otherHadNone);
  EXPECT_EQ(seenInOther, u"other thread");
  TErrorInfoData d;
  ASSERT_TRUE(TakeErrorInfo(d));
  EXPECT_EQ(d.description, u"main thread");
}

}  // namespace
