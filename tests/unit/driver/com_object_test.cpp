// The driver object as the host sees it: its interfaces, their identity and error-info answer.
#include <gtest/gtest.h>

#include "com/com_object.h"
#include "driver/calibrator_driver.h"

namespace {

// Creates the driver object through its COM factory and checks it from outside by interface
// queries, then from inside through a cast to the concrete class. Both tests put the reference
// they receive into a guard that releases it at scope end, so an ASSERT that returns early does
// not leak the object.
struct Reference {
  IUnknown* unknown = nullptr;
  ~Reference() {
    if (unknown != nullptr) unknown->Release();
  }
};

TEST(DriverObjectTest, AnswersItsInterfacesWithOneIdentity) {
  void* out = nullptr;
  ASSERT_EQ(com::CreateComInstance<CCalibratorDriver>(nullptr, IID_IUnknown, &out), S_OK);
  Reference identity{static_cast<IUnknown*>(out)};
  // A void pointer carries no type, so the first cast must name the base it points at; this one
  // relies on the identity pointer being the ICalibratorInfo base.
  auto* object = static_cast<CCalibratorDriver*>(static_cast<ICalibratorInfo*>(out));
  EXPECT_EQ(identity.unknown, static_cast<IUnknown*>(static_cast<ICalibratorInfo*>(object)));

  struct Expected {
    const IID* iid;
    void* pointer;
  };
  // Each base of the object can sit at its own address, so the expected pointers come from casts
  // that apply the offset.
  const Expected expected[] = {
      {&IID_ICalibratorInfo, static_cast<ICalibratorInfo*>(object)},
      {&IID_ICalibratorDownload, static_cast<ICalibratorDownload*>(object)},
      {&IID_ICalibratorUpload, static_cast<ICalibratorUpload*>(object)},
      {&IID_ISupportErrorInfo, static_cast<ISupportErrorInfo*>(object)},
      {&IID_IDriverLine, static_cast<IDriverLine*>(object)},
  };
  for (const Expected& row : expected) {
    void* asked = nullptr;
    ASSERT_EQ(identity.unknown->QueryInterface(*row.iid, &asked), S_OK);
    EXPECT_EQ(asked, row.pointer);
    Reference held{static_cast<IUnknown*>(asked)};
    void* back = nullptr;
    ASSERT_EQ(held.unknown->QueryInterface(IID_IUnknown, &back), S_OK);
    EXPECT_EQ(back, identity.unknown);
    // Balances the reference the query for IUnknown added; `held` releases only the one behind
    // `asked`.
    static_cast<IUnknown*>(back)->Release();
  }
  // Starts non-null so that the check below proves the refused query cleared it.
  void* none = reinterpret_cast<void*>(1);
  EXPECT_EQ(identity.unknown->QueryInterface(IID_IClassFactory, &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);

  ISupportErrorInfo* errors = object;
  EXPECT_EQ(errors->InterfaceSupportsErrorInfo(IID_ICalibratorInfo), S_OK);
  EXPECT_EQ(errors->InterfaceSupportsErrorInfo(IID_ICalibratorDownload), S_OK);
  EXPECT_EQ(errors->InterfaceSupportsErrorInfo(IID_ICalibratorUpload), S_OK);
  // Being answered by QueryInterface is not enough: only the three calibrator interfaces report
  // error info.
  EXPECT_EQ(errors->InterfaceSupportsErrorInfo(IID_IUnknown), S_FALSE);
  EXPECT_EQ(errors->InterfaceSupportsErrorInfo(IID_ISupportErrorInfo), S_FALSE);
  EXPECT_EQ(errors->InterfaceSupportsErrorInfo(IID_IDriverLine), S_FALSE);
}

TEST(DriverObjectTest, NewObjectHasItsBufferAndTranslatorAndNoSession) {
  void* out = nullptr;
  ASSERT_EQ(com::CreateComInstance<CCalibratorDriver>(nullptr, IID_ICalibratorInfo, &out), S_OK);
  Reference held{static_cast<IUnknown*>(out)};
  auto& object = *static_cast<CCalibratorDriver*>(static_cast<ICalibratorInfo*>(out));
  EXPECT_EQ(object.SessionId(), 0);
  ASSERT_NE(object.Translator(), nullptr);
  ASSERT_NE(object.ProcedureBuffer(), nullptr);
  const char* buffer = object.ProcedureBuffer();
  // ASSERT stops at the first non-zero byte and prints its index, instead of failing once per
  // byte.
  for (std::size_t i = 0; i < CCalibratorDriver::kProcedureBufferSize; ++i) ASSERT_EQ(buffer[i], 0) << i;
  EXPECT_TRUE(object.Link().Directory().empty());
}

}  // namespace
