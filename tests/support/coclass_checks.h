#pragma once
// The check both COM suites make of a coclass's type information: one
// default interface with its IID and member count, and the class's name and
// documentation string.

#include <gtest/gtest.h>

#include <string_view>

#include "platform/com/com.h"
#include "platform/com/typeinfo.h"

namespace quorvix::testsupport {

inline void ExpectCoClassPointsAt(const com::TCoClassDesc& desc, REFIID iid, int memberCount,
                                  std::u16string_view name, std::u16string_view doc) {
  using namespace ::quorvix::com;
  ComPtr<ITypeInfo> cls;
  ASSERT_EQ(CreateCoClassTypeInfo(desc, cls.put()), S_OK);
  HREFTYPE ref = 0;
  INT flags = 0;
  ASSERT_EQ(cls->GetRefTypeOfImplType(0, &ref), S_OK);
  ASSERT_EQ(cls->GetImplTypeFlags(0, &flags), S_OK);
  EXPECT_EQ(flags, IMPLTYPEFLAG_FDEFAULT);
  EXPECT_EQ(cls->GetRefTypeOfImplType(1, &ref), TYPE_E_ELEMENTNOTFOUND);
  ComPtr<ITypeInfo> iface;
  ASSERT_EQ(cls->GetRefTypeInfo(ref, iface.put()), S_OK);
  TYPEATTR* attr = nullptr;
  ASSERT_EQ(iface->GetTypeAttr(&attr), S_OK);
  EXPECT_EQ(attr->guid, iid);
  EXPECT_EQ(attr->cFuncs, memberCount);
  iface->ReleaseTypeAttr(attr);
  BstrPtr gotName, gotDoc;
  ASSERT_EQ(cls->GetDocumentation(MEMBERID_NIL, gotName.put(), gotDoc.put(), nullptr, nullptr), S_OK);
  EXPECT_EQ(gotName.view(), name);
  EXPECT_EQ(gotDoc.view(), doc);
}

}  // namespace quorvix::testsupport
